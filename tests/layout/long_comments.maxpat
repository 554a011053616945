{
 "patcher": {
  "rect": [
   0,
   0,
   400,
   440
  ],
  "boxes": [
   {
    "box": {
     "id": "obj-1",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      10,
      30,
      20
     ],
     "fontsize": 9
    }
   },
   {
    "box": {
     "id": "obj-2",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      40,
      45,
      20
     ],
     "fontsize": 10.5
    }
   },
   {
    "box": {
     "id": "obj-3",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      70,
      60,
      20
     ],
     "fontsize": 12
    }
   },
   {
    "box": {
     "id": "obj-4",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      100,
      80,
      20
     ],
     "fontsize": 13
    }
   },
   {
    "box": {
     "id": "obj-5",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      130,
      100,
      20
     ],
     "fontsize": 16
    }
   },
   {
    "box": {
     "id": "obj-6",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      160,
      125,
      20
     ],
     "fontsize": 9
    }
   },
   {
    "box": {
     "id": "obj-7",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      190,
      150,
      20
     ],
     "fontsize": 10.5
    }
   },
   {
    "box": {
     "id": "obj-8",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      220,
      200,
      20
     ],
     "fontsize": 12
    }
   },
   {
    "box": {
     "id": "obj-9",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      250,
      260,
      20
     ],
     "fontsize": 13
    }
   },
   {
    "box": {
     "id": "obj-10",
     "maxclass": "comment",
     "text": "A cord leaves the middle of its outlet and enters the middle of its inlet; the counter steps once per bang, wraps at its maximum, and reports the count on the left outlet. Überlänge—naïve café words, déjà vu, and a\ttab between them.\nA second paragraph starts here and keeps going so that it wraps several times over.\n\nAfter an empty line: averyveryverylongwordthatcannotbreakanywhereatall then short ones.",
     "patching_rect": [
      10,
      280,
      340,
      20
     ],
     "fontsize": 16
    }
   },
   {
    "box": {
     "id": "obj-11",
     "maxclass": "message",
     "text": "set 1 2 3 déjà vu — naïve",
     "patching_rect": [
      10,
      310,
      30,
      22
     ]
    }
   },
   {
    "box": {
     "id": "obj-12",
     "maxclass": "newobj",
     "text": "tallyend @max 3 @label Überlänge",
     "patching_rect": [
      10,
      340,
      30,
      22
     ]
    }
   },
   {
    "box": {
     "id": "obj-13",
     "maxclass": "message",
     "text": "a\tb  c",
     "patching_rect": [
      10,
      370,
      30,
      22
     ]
    }
   },
   {
    "box": {
     "id": "obj-14",
     "maxclass": "newobj",
     "text": "print counting words",
     "patching_rect": [
      10,
      400,
      30,
      22
     ]
    }
   }
  ],
  "lines": []
 }
}