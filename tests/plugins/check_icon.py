#!/usr/bin/env python3
"""Checks the plug-ins' icon file against another decoder: writes it with lvx-plugin-icon, reads it
back with PIL, and compares its size and every pixel with the raw pixels the tool drew.

Usage: check_icon.py LVX_PLUGIN_ICON WORK_DIR"""
import os
import subprocess
import sys

from PIL import Image

tool, work = sys.argv[1:3]
os.makedirs(work, exist_ok=True)
ico, raw = os.path.join(work, "Plugin.ico"), os.path.join(work, "Plugin.rgb")
subprocess.run([tool, ico, raw], check=True)
image = Image.open(ico)
assert image.format == "ICO", image.format
assert image.size == (48, 48), image.size
expected = open(raw, "rb").read()
decoded = image.convert("RGBA").tobytes()
assert all(decoded[i + 3] == 255 for i in range(0, len(decoded), 4)), "every pixel opaque"
rgb = bytes(b for i, b in enumerate(decoded) if i % 4 != 3)
assert rgb == expected, "pixels differ from what the icon draws"
colours = {expected[i:i + 3] for i in range(0, len(expected), 3)}
assert len(colours) > 16, f"only {len(colours)} colours: not a 256-colour picture"
print(f"Plugin.ico: 48 x 48, {len(colours)} colours, decoded as drawn")
