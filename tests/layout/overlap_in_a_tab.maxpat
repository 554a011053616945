{
 "patcher": {
  "rect": [
   50.0,
   50.0,
   300.0,
   200.0
  ],
  "boxes": [
   {
    "box": {
     "id": "obj-1",
     "maxclass": "newobj",
     "numinlets": 0,
     "numoutlets": 0,
     "patching_rect": [
      20,
      20,
      60,
      22
     ],
     "text": "p inner",
     "patcher": {
      "rect": [
       0.0,
       0.0,
       200.0,
       120.0
      ],
      "boxes": [
       {
        "box": {
         "id": "obj-1",
         "maxclass": "newobj",
         "numinlets": 1,
         "numoutlets": 0,
         "patching_rect": [
          20,
          20,
          60,
          22
         ],
         "text": "print a"
        }
       },
       {
        "box": {
         "id": "obj-2",
         "maxclass": "newobj",
         "numinlets": 1,
         "numoutlets": 0,
         "patching_rect": [
          20,
          30,
          60,
          22
         ],
         "text": "print b"
        }
       }
      ],
      "lines": []
     }
    }
   }
  ],
  "lines": []
 }
}
