{
 "patcher": {
  "rect": [
   0,
   0,
   520,
   430
  ],
  "boxes": [
   {
    "box": {
     "id": "obj-1",
     "maxclass": "message",
     "patching_rect": [
      40,
      340,
      60,
      15
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "t b"
    }
   },
   {
    "box": {
     "id": "obj-2",
     "maxclass": "newobj",
     "patching_rect": [
      20,
      50,
      20,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "print x"
    }
   },
   {
    "box": {
     "id": "obj-3",
     "maxclass": "newobj",
     "patching_rect": [
      50,
      350,
      110,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "print x"
    }
   },
   {
    "box": {
     "id": "obj-4",
     "maxclass": "newobj",
     "patching_rect": [
      400,
      370,
      110,
      15
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "print x"
    }
   },
   {
    "box": {
     "id": "obj-5",
     "maxclass": "message",
     "patching_rect": [
      140,
      20,
      20,
      40
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "t b"
    }
   },
   {
    "box": {
     "id": "obj-6",
     "maxclass": "message",
     "patching_rect": [
      90,
      340,
      300,
      15
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "s go"
    }
   },
   {
    "box": {
     "id": "obj-7",
     "maxclass": "message",
     "patching_rect": [
      60,
      370,
      20,
      40
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "print x"
    }
   },
   {
    "box": {
     "id": "obj-8",
     "maxclass": "newobj",
     "patching_rect": [
      60,
      350,
      300,
      40
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "set 1"
    }
   },
   {
    "box": {
     "id": "obj-9",
     "maxclass": "newobj",
     "patching_rect": [
      310,
      340,
      20,
      40
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "print x"
    }
   },
   {
    "box": {
     "id": "obj-10",
     "maxclass": "message",
     "patching_rect": [
      230,
      190,
      110,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "s go"
    }
   },
   {
    "box": {
     "id": "obj-11",
     "maxclass": "newobj",
     "patching_rect": [
      360,
      190,
      40,
      15
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "t b"
    }
   },
   {
    "box": {
     "id": "obj-12",
     "maxclass": "message",
     "patching_rect": [
      180,
      380,
      300,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "s go"
    }
   },
   {
    "box": {
     "id": "obj-13",
     "maxclass": "message",
     "patching_rect": [
      480,
      210,
      20,
      15
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "print x"
    }
   },
   {
    "box": {
     "id": "obj-14",
     "maxclass": "message",
     "patching_rect": [
      420,
      40,
      40,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "t b"
    }
   },
   {
    "box": {
     "id": "obj-15",
     "maxclass": "message",
     "patching_rect": [
      440,
      220,
      300,
      40
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "set 1"
    }
   },
   {
    "box": {
     "id": "obj-16",
     "maxclass": "message",
     "patching_rect": [
      50,
      170,
      300,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "t b"
    }
   },
   {
    "box": {
     "id": "obj-17",
     "maxclass": "newobj",
     "patching_rect": [
      460,
      190,
      110,
      40
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "t b"
    }
   },
   {
    "box": {
     "id": "obj-18",
     "maxclass": "message",
     "patching_rect": [
      450,
      240,
      300,
      40
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "set 1"
    }
   },
   {
    "box": {
     "id": "obj-19",
     "maxclass": "message",
     "patching_rect": [
      100,
      390,
      60,
      15
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "set 1"
    }
   },
   {
    "box": {
     "id": "obj-20",
     "maxclass": "newobj",
     "patching_rect": [
      490,
      180,
      20,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "print x"
    }
   },
   {
    "box": {
     "id": "obj-21",
     "maxclass": "newobj",
     "patching_rect": [
      250,
      310,
      40,
      40
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "s go"
    }
   },
   {
    "box": {
     "id": "obj-22",
     "maxclass": "message",
     "patching_rect": [
      350,
      170,
      20,
      15
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "s go"
    }
   },
   {
    "box": {
     "id": "obj-23",
     "maxclass": "message",
     "patching_rect": [
      220,
      240,
      40,
      22
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "s go"
    }
   },
   {
    "box": {
     "id": "obj-24",
     "maxclass": "newobj",
     "patching_rect": [
      90,
      140,
      40,
      15
     ],
     "numinlets": 1,
     "numoutlets": 2,
     "text": "print x"
    }
   },
   {
    "box": {
     "id": "obj-25",
     "maxclass": "panel",
     "patching_rect": [
      -100,
      300,
      5000,
      4000
     ],
     "numinlets": 0,
     "numoutlets": 0
    }
   },
   {
    "box": {
     "id": "obj-26",
     "maxclass": "toggle",
     "patching_rect": [
      250,
      250,
      20,
      20
     ],
     "numinlets": 1,
     "numoutlets": 1
    }
   }
  ],
  "lines": [
   {
    "patchline": {
     "source": [
      "obj-22",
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
      "obj-16",
      0
     ],
     "destination": [
      "obj-19",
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
      "obj-10",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-5",
      1
     ],
     "destination": [
      "obj-14",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-20",
      1
     ],
     "destination": [
      "obj-19",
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
      "obj-23",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-22",
      1
     ],
     "destination": [
      "obj-26",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-13",
      1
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
      "obj-21",
      0
     ],
     "destination": [
      "obj-13",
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
      "obj-3",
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
      "obj-6",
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
      "obj-20",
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
      "obj-1",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-18",
      1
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
      "obj-20",
      0
     ],
     "destination": [
      "obj-1",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-7",
      1
     ],
     "destination": [
      "obj-20",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-5",
      1
     ],
     "destination": [
      "obj-21",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-12",
      1
     ],
     "destination": [
      "obj-20",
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
      "obj-4",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-16",
      1
     ],
     "destination": [
      "obj-15",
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
      "obj-10",
      0
     ]
    }
   },
   {
    "patchline": {
     "source": [
      "obj-5",
      1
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
      "obj-24",
      1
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
      "obj-23",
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
      "obj-7",
      1
     ],
     "destination": [
      "obj-17",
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
      "obj-21",
      0
     ]
    }
   }
  ]
 }
}