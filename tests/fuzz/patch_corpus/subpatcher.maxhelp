{"patcher": {"boxes": [
  {"box": {"id": "obj-1", "maxclass": "toggle", "numinlets": 1, "numoutlets": 1, "patching_rect": [10, 10, 24, 24]}},
  {"box": {"id": "obj-2", "maxclass": "newobj", "text": "p inner", "numinlets": 2, "numoutlets": 1,
    "patcher": {"boxes": [
      {"box": {"id": "obj-1", "maxclass": "inlet", "numinlets": 0, "numoutlets": 1, "patching_rect": [200, 10, 30, 30]}},
      {"box": {"id": "obj-2", "maxclass": "inlet", "numinlets": 0, "numoutlets": 1, "patching_rect": [50, 10, 30, 30]}},
      {"box": {"id": "obj-3", "maxclass": "flonum", "numinlets": 1, "numoutlets": 2, "patching_rect": [50, 100, 50, 22]}},
      {"box": {"id": "obj-4", "maxclass": "outlet", "numinlets": 1, "numoutlets": 0, "patching_rect": [50, 300, 30, 30]}}
    ], "lines": [
      {"patchline": {"source": ["obj-2", 0], "destination": ["obj-3", 0]}},
      {"patchline": {"source": ["obj-3", 0], "destination": ["obj-4", 0]}}
    ]}}},
  {"box": {"id": "obj-3", "maxclass": "panel", "numinlets": 1, "numoutlets": 0}}
], "lines": [{"patchline": {"source": ["obj-1", 0], "destination": ["obj-2", 1]}}]}}
