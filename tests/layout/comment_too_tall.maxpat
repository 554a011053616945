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
     "maxclass": "comment",
     "numinlets": 1,
     "numoutlets": 0,
     "patching_rect": [
      20,
      20,
      100,
      20
     ],
     "text": "a comment of many words that wrap onto more lines than its box holds"
    }
   }
  ],
  "lines": []
 }
}
