{
	"patcher": {
		"fileversion": 1,
		"rect": [
			100,
			100,
			640,
			200
		],
		"boxes": [
			{
				"box": {
					"id": "obj-1",
					"maxclass": "comment",
					"text": "framepour",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						15,
						10,
						300,
						30
					],
					"linecount": 2
				}
			},
			{
				"box": {
					"id": "obj-2",
					"maxclass": "comment",
					"text": "Reads a named buffer~ and sends one list per channel on bang: the channel number, then its samples over the selected frames.",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						15,
						45,
						600,
						40
					],
					"linecount": 2
				}
			},
			{
				"box": {
					"id": "obj-3",
					"maxclass": "newobj",
					"text": "p basic",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						15,
						150,
						70,
						22
					],
					"patcher": {
						"fileversion": 1,
						"rect": [
							100,
							100,
							740,
							741
						],
						"boxes": [
							{
								"box": {
									"id": "obj-1",
									"maxclass": "comment",
									"text": "On bang, framepour reads the buffer~ named by source and sends one list per selected channel: the channel number (from 1), then that channel's samples over the selected frames.",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										15,
										700,
										40
									],
									"linecount": 2
								}
							},
							{
								"box": {
									"id": "obj-2",
									"maxclass": "newobj",
									"text": "buffer~ framepour-demo",
									"numinlets": 1,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										105,
										168,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-3",
									"maxclass": "message",
									"text": "read framepour-demo.wav",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										70,
										175,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-4",
									"maxclass": "newobj",
									"text": "print read",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										140,
										84,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-5",
									"maxclass": "comment",
									"text": "first read the file: two channels of four frames. Until then the buffer~ is empty, and a bang sends the channel number alone",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										200,
										70,
										340,
										50
									],
									"linecount": 3
								}
							},
							{
								"box": {
									"id": "obj-6",
									"maxclass": "message",
									"text": "bang",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										185,
										42,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-7",
									"maxclass": "comment",
									"text": "frames: from startframe, numframes of them (-1: all). A frame past the end or before 0 reads the last frame: startframe 1 with all frames repeats it",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										420,
										227,
										300,
										64
									],
									"linecount": 4
								}
							},
							{
								"box": {
									"id": "obj-8",
									"maxclass": "message",
									"text": "startframe 0",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										229,
										98,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-9",
									"maxclass": "message",
									"text": "startframe 1",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										259,
										98,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-10",
									"maxclass": "message",
									"text": "numframes 2",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										289,
										91,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-11",
									"maxclass": "message",
									"text": "numframes -1",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										319,
										98,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-12",
									"maxclass": "comment",
									"text": "channels: the 0-based indices from startchan up to, and not including, numchans (-1: all), which is an index, not a count: startchan 1 with numchans 1 sends nothing",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										420,
										361,
										300,
										64
									],
									"linecount": 4
								}
							},
							{
								"box": {
									"id": "obj-13",
									"maxclass": "message",
									"text": "startchan 0",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										363,
										91,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-14",
									"maxclass": "message",
									"text": "startchan 1",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										393,
										91,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-15",
									"maxclass": "message",
									"text": "numchans 1",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										423,
										84,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-16",
									"maxclass": "message",
									"text": "numchans -1",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										453,
										91,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-17",
									"maxclass": "comment",
									"text": "set or source follows another buffer~ name; a name no buffer~ has leaves nothing to read",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										420,
										495,
										300,
										36
									],
									"linecount": 2
								}
							},
							{
								"box": {
									"id": "obj-18",
									"maxclass": "message",
									"text": "set nothing-here",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										497,
										126,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-19",
									"maxclass": "message",
									"text": "set framepour-demo",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										527,
										140,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-20",
									"maxclass": "message",
									"text": "source framepour-demo",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										557,
										161,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-21",
									"maxclass": "comment",
									"text": "verbose is kept for patches that set it; the buffer~ lines are printed either way",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										420,
										599,
										300,
										36
									],
									"linecount": 2
								}
							},
							{
								"box": {
									"id": "obj-22",
									"maxclass": "message",
									"text": "verbose 1",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										240,
										601,
										77,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-23",
									"maxclass": "newobj",
									"text": "framepour @source framepour-demo",
									"numinlets": 1,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										661,
										238,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-24",
									"maxclass": "newobj",
									"text": "print list",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										701,
										84,
										22
									]
								}
							}
						],
						"lines": [
							{
								"patchline": {
									"source": [
										"obj-3",
										0
									],
									"destination": [
										"obj-2",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-2",
										0
									],
									"destination": [
										"obj-4",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-6",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-8",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-9",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-10",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-11",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-13",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-14",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-15",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-16",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-18",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-19",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-20",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-22",
										0
									],
									"destination": [
										"obj-23",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-23",
										0
									],
									"destination": [
										"obj-24",
										0
									]
								}
							}
						]
					}
				}
			},
			{
				"box": {
					"id": "obj-4",
					"maxclass": "newobj",
					"text": "p notifications",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						100,
						150,
						120,
						22
					],
					"patcher": {
						"fileversion": 1,
						"rect": [
							100,
							100,
							640,
							280
						],
						"boxes": [
							{
								"box": {
									"id": "obj-1",
									"maxclass": "comment",
									"text": "framepour follows its buffer~ by name: it prints binding when a buffer~ takes the name, modified when that buffer~ changes, and unbinding when the name goes. A bang with no buffer~ of the name reports Not a valid buffer~. Click from left to right.",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										15,
										600,
										60
									],
									"linecount": 3
								}
							},
							{
								"box": {
									"id": "obj-2",
									"maxclass": "newobj",
									"text": "buffer~ framepour-elsewhere",
									"numinlets": 1,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										70,
										140,
										203,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-3",
									"maxclass": "message",
									"text": "name framepour-later",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										70,
										95,
										154,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-4",
									"maxclass": "message",
									"text": "sizeinsamps 3, fill 0.5",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										235,
										95,
										175,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-5",
									"maxclass": "message",
									"text": "name framepour-elsewhere",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										420,
										95,
										182,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-6",
									"maxclass": "message",
									"text": "bang",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										95,
										42,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-7",
									"maxclass": "newobj",
									"text": "framepour @source framepour-later",
									"numinlets": 1,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										185,
										245,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-8",
									"maxclass": "newobj",
									"text": "print notified",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										225,
										112,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-9",
									"maxclass": "comment",
									"text": "the buffer~ takes the name framepour follows, changes, and gives the name up",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										285,
										135,
										330,
										36
									],
									"linecount": 2
								}
							}
						],
						"lines": [
							{
								"patchline": {
									"source": [
										"obj-3",
										0
									],
									"destination": [
										"obj-2",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-4",
										0
									],
									"destination": [
										"obj-2",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-5",
										0
									],
									"destination": [
										"obj-2",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-6",
										0
									],
									"destination": [
										"obj-7",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-7",
										0
									],
									"destination": [
										"obj-8",
										0
									]
								}
							}
						]
					}
				}
			},
			{
				"box": {
					"id": "obj-5",
					"maxclass": "newobj",
					"text": "p scheduler",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						235,
						150,
						90,
						22
					],
					"patcher": {
						"fileversion": 1,
						"rect": [
							100,
							100,
							640,
							440
						],
						"boxes": [
							{
								"box": {
									"id": "obj-1",
									"maxclass": "comment",
									"text": "On the scheduler thread, framepour's bang runs at once, while set and attribute values wait for the main thread: the message box set framepour-swap, bang fired by the metro reads the old buffer on its first tick, and the new one only on the next. Clicked, the same message box runs on the main thread, where set takes effect before the bang. Give framepour-swap samples first; 1 runs the metro (the button starts the delay that stops it after three ticks), 0 stops it, set framepour-demo goes back.",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										15,
										600,
										100
									],
									"linecount": 5
								}
							},
							{
								"box": {
									"id": "obj-2",
									"maxclass": "newobj",
									"text": "buffer~ framepour-swap",
									"numinlets": 1,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										380,
										165,
										168,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-3",
									"maxclass": "message",
									"text": "sizeinsamps 2, fill 0.25",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										380,
										130,
										182,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-4",
									"maxclass": "message",
									"text": "1",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										130,
										34,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-5",
									"maxclass": "button",
									"numinlets": 1,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										110,
										165,
										24,
										24
									]
								}
							},
							{
								"box": {
									"id": "obj-6",
									"maxclass": "newobj",
									"text": "delay 130",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										110,
										200,
										77,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-7",
									"maxclass": "message",
									"text": "0",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										110,
										235,
										34,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-8",
									"maxclass": "newobj",
									"text": "metro 50",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										275,
										70,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-9",
									"maxclass": "message",
									"text": "set framepour-swap, bang",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										315,
										182,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-10",
									"maxclass": "message",
									"text": "set framepour-demo",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										215,
										315,
										140,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-11",
									"maxclass": "newobj",
									"text": "framepour @source framepour-demo @numchans 1",
									"numinlets": 1,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										355,
										322,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-12",
									"maxclass": "newobj",
									"text": "print timed",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										395,
										91,
										22
									]
								}
							}
						],
						"lines": [
							{
								"patchline": {
									"source": [
										"obj-3",
										0
									],
									"destination": [
										"obj-2",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-4",
										0
									],
									"destination": [
										"obj-8",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-4",
										0
									],
									"destination": [
										"obj-5",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-5",
										0
									],
									"destination": [
										"obj-6",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-6",
										0
									],
									"destination": [
										"obj-7",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-7",
										0
									],
									"destination": [
										"obj-8",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-8",
										0
									],
									"destination": [
										"obj-9",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-9",
										0
									],
									"destination": [
										"obj-11",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-10",
										0
									],
									"destination": [
										"obj-11",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-11",
										0
									],
									"destination": [
										"obj-12",
										0
									]
								}
							}
						]
					}
				}
			},
			{
				"box": {
					"id": "obj-6",
					"maxclass": "comment",
					"text": "Open a tab: basic use, the buffer~ notifications, and bang from the scheduler thread. Click a message box to send it.",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						15,
						100,
						600,
						36
					],
					"linecount": 2
				}
			}
		],
		"lines": []
	}
}
