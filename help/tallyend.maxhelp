{
	"patcher": {
		"fileversion": 1,
		"rect": [
			100,
			100,
			640,
			190
		],
		"boxes": [
			{
				"box": {
					"id": "obj-1",
					"maxclass": "comment",
					"text": "tallyend",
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
					"text": "Counts bangs: 0, 1, ... max - 1 from the left outlet, then a bang from the right outlet on every further bang, until reset.",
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
						135,
						70,
						22
					],
					"patcher": {
						"fileversion": 1,
						"rect": [
							100,
							100,
							640,
							290
						],
						"boxes": [
							{
								"box": {
									"id": "obj-1",
									"maxclass": "comment",
									"text": "Each bang steps the count once: 0, 1, ... max - 1 leave the left outlet. Once the count has reached max, every further bang leaves the right outlet instead, until reset starts again from 0.",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										15,
										600,
										40
									],
									"linecount": 2
								}
							},
							{
								"box": {
									"id": "obj-2",
									"maxclass": "message",
									"text": "bang",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										75,
										42,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-3",
									"maxclass": "message",
									"text": "reset",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										70,
										75,
										49,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-4",
									"maxclass": "message",
									"text": "max 3",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										130,
										75,
										49,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-5",
									"maxclass": "message",
									"text": "max 5",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										190,
										75,
										49,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-6",
									"maxclass": "message",
									"text": "max 0",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										250,
										75,
										49,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-7",
									"maxclass": "comment",
									"text": "max sets the number of steps, and takes effect at the next bang. At 0, every bang reports an error and leaves the right outlet; below 0, every bang leaves the right outlet and reports nothing",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										310,
										70,
										310,
										64
									],
									"linecount": 4
								}
							},
							{
								"box": {
									"id": "obj-8",
									"maxclass": "newobj",
									"text": "tallyend @max 3",
									"numinlets": 1,
									"numoutlets": 2,
									"outlettype": [
										"",
										""
									],
									"patching_rect": [
										15,
										150,
										119,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-9",
									"maxclass": "newobj",
									"text": "print step",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										200,
										84,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-10",
									"maxclass": "newobj",
									"text": "print done",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										140,
										200,
										84,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-11",
									"maxclass": "comment",
									"text": "left: the count; right: a bang once max is reached",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										235,
										400,
										20
									],
									"linecount": 1
								}
							}
						],
						"lines": [
							{
								"patchline": {
									"source": [
										"obj-2",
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
										"obj-3",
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
										"obj-8",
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
										"obj-8",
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
										"obj-8",
										1
									],
									"destination": [
										"obj-10",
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
					"text": "p timing",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						110,
						135,
						70,
						22
					],
					"patcher": {
						"fileversion": 1,
						"rect": [
							100,
							100,
							640,
							370
						],
						"boxes": [
							{
								"box": {
									"id": "obj-1",
									"maxclass": "comment",
									"text": "tallyend takes bangs on the scheduler thread too, from a metro: it finishes each one on the main thread, in the order they came. 1 starts the metro, and the button the delay that stops it 650 ms later; 0 stops it at once: every 100 ms a step, four of them, then bangs from the right outlet.",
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
									"maxclass": "message",
									"text": "1",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										90,
										34,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-3",
									"maxclass": "button",
									"numinlets": 1,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										110,
										125,
										24,
										24
									]
								}
							},
							{
								"box": {
									"id": "obj-4",
									"maxclass": "message",
									"text": "0",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										110,
										195,
										34,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-5",
									"maxclass": "newobj",
									"text": "delay 650",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										110,
										160,
										77,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-6",
									"maxclass": "newobj",
									"text": "metro 100",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										15,
										235,
										77,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-7",
									"maxclass": "message",
									"text": "reset",
									"numinlets": 2,
									"numoutlets": 1,
									"outlettype": [
										""
									],
									"patching_rect": [
										150,
										235,
										49,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-8",
									"maxclass": "newobj",
									"text": "tallyend @max 4",
									"numinlets": 1,
									"numoutlets": 2,
									"outlettype": [
										"",
										""
									],
									"patching_rect": [
										15,
										275,
										119,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-9",
									"maxclass": "newobj",
									"text": "print timed-step",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										15,
										325,
										126,
										22
									]
								}
							},
							{
								"box": {
									"id": "obj-10",
									"maxclass": "newobj",
									"text": "print timed-done",
									"numinlets": 1,
									"numoutlets": 0,
									"patching_rect": [
										160,
										325,
										126,
										22
									]
								}
							}
						],
						"lines": [
							{
								"patchline": {
									"source": [
										"obj-2",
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
										"obj-2",
										0
									],
									"destination": [
										"obj-3",
										0
									]
								}
							},
							{
								"patchline": {
									"source": [
										"obj-3",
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
										"obj-4",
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
										"obj-8",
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
										"obj-8",
										1
									],
									"destination": [
										"obj-10",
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
					"maxclass": "comment",
					"text": "Open a tab: basic use, and timing from the scheduler thread. Click a message box to send it.",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						15,
						100,
						600,
						20
					],
					"linecount": 1
				}
			}
		],
		"lines": []
	}
}
