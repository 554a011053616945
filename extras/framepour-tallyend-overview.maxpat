{
	"patcher": {
		"fileversion": 1,
		"rect": [
			100,
			100,
			640,
			250
		],
		"boxes": [
			{
				"box": {
					"id": "obj-1",
					"maxclass": "comment",
					"text": "framepour and tallyend",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						15,
						10,
						300,
						30
					],
					"fontsize": 18,
					"linecount": 1
				}
			},
			{
				"box": {
					"id": "obj-2",
					"maxclass": "comment",
					"text": "Two objects, each with a help patch that explains it tab by tab, its reference page, and the sound file the framepour help patch reads. Click a message box below to open a help patch.",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						15,
						45,
						610,
						40
					],
					"linecount": 2
				}
			},
			{
				"box": {
					"id": "obj-3",
					"maxclass": "comment",
					"text": "tallyend counts bangs up to a maximum, then reports that it is done.",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						15,
						100,
						290,
						40
					],
					"linecount": 2
				}
			},
			{
				"box": {
					"id": "obj-4",
					"maxclass": "comment",
					"text": "framepour reads a named buffer~ and sends one list per channel.",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						335,
						100,
						290,
						40
					],
					"linecount": 2
				}
			},
			{
				"box": {
					"id": "obj-5",
					"maxclass": "message",
					"text": "load tallyend.maxhelp",
					"numinlets": 2,
					"numoutlets": 1,
					"outlettype": [
						""
					],
					"patching_rect": [
						15,
						150,
						145,
						22
					]
				}
			},
			{
				"box": {
					"id": "obj-6",
					"maxclass": "message",
					"text": "load framepour.maxhelp",
					"numinlets": 2,
					"numoutlets": 1,
					"outlettype": [
						""
					],
					"patching_rect": [
						335,
						150,
						160,
						22
					]
				}
			},
			{
				"box": {
					"id": "obj-7",
					"maxclass": "newobj",
					"text": "pcontrol",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						15,
						210,
						64,
						22
					]
				}
			},
			{
				"box": {
					"id": "obj-8",
					"maxclass": "comment",
					"text": "pcontrol opens a patch by its file's name, found in the package's help folder",
					"numinlets": 1,
					"numoutlets": 0,
					"patching_rect": [
						95,
						210,
						530,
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
						"obj-5",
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
						"obj-6",
						0
					],
					"destination": [
						"obj-7",
						0
					]
				}
			}
		]
	}
}
