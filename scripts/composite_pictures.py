#!/usr/bin/python3
"""Makes the pictures of compositing of the README and docs/compositing-from-c.md: real documents'
stored merged images, the composites that `lamivex composite` draws from their layers, and psd-tools'
composites (forced: its composite() otherwise returns the stored image), side by side on white.

- blend-modes.png: the corpus's blend-modes document, at half size.
- described.png: what the file only describes, one row each: a shape drawn from its paths, adjustment
  layers, drop shadows (a part of a page).

For every panel of Lamivex and psd-tools it prints the share of values within 1 of the stored image.

Usage: scripts/composite_pictures.py LAMIVEX CORPUS_DIR CORPUS2_DIR OUT_DIR
Needs Debian's python3-psd-tools, python3-numpy and python3-pil.
"""
import os
import subprocess
import sys
import tempfile

import numpy as np
from PIL import Image
from psd_tools import PSDImage

GAP = 24

# (folder argument, file, crop box or None, panel height or None for half size)
BLEND_MODES = [(0, "psdtools__rgb-blend-modes.psd", None, None)]
DESCRIBED = [
    (1, "pt18__path-operations__combine.psd", None, 192),  # a shape: two circles' union and its stroke
    (1, "pt18__adjustments__curves_rgb.psd", None, 192),  # curves adjustment layers over a photograph
    (0, "psdtools__masks.psd", (20, 330, 620, 680), 192),  # two cards with drop shadows
]


def on_white(image):
    image = image.convert("RGBA")
    return Image.alpha_composite(Image.new("RGBA", image.size, (255, 255, 255, 255)), image).convert("RGB")


def panels(lamivex, path):
    """The stored merged image, Lamivex's composite and psd-tools' composite, each on white."""
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([lamivex, "extract", path, "--layers", "merged", "-o", work, "-q"], check=True)
        subprocess.run([lamivex, "composite", path, "-o", os.path.join(work, "composite.png")], check=True,
                       stdout=subprocess.DEVNULL)
        found = [on_white(Image.open(os.path.join(work, name))) for name in ("merged.png", "composite.png")]
    found.append(on_white(PSDImage.open(path).composite(force=True)))
    return found


def within_one(stored, drawn):
    a = np.asarray(stored, dtype=np.int16)
    b = np.asarray(drawn, dtype=np.int16)
    return 100.0 * np.count_nonzero(np.abs(a - b) <= 1) / a.size


def picture(lamivex, folders, rows, out):
    cells = []
    for folder, name, box, height in rows:
        found = panels(lamivex, os.path.join(folders[folder], name))
        if box:
            found = [p.crop(box) for p in found]
        print(f"{name}: Lamivex {within_one(found[0], found[1]):.2f} %, "
              f"psd-tools {within_one(found[0], found[2]):.2f} % of values within 1")
        w, h = found[0].size
        size = (w // 2, h // 2) if height is None else (round(w * height / h), height)
        cells.append([p.resize(size, Image.LANCZOS) for p in found])
    width = max(row[0].size[0] for row in cells)
    height = sum(row[0].size[1] for row in cells) + GAP * (len(cells) - 1)
    result = Image.new("RGB", (3 * width + 2 * GAP, height), (255, 255, 255))
    y = 0
    for row in cells:
        w, h = row[0].size
        for i, panel in enumerate(row):
            result.paste(panel, (i * (width + GAP) + (width - w) // 2, y))
        y += h + GAP
    result.save(out, optimize=True)


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    lamivex, corpus, corpus2, out = sys.argv[1:5]
    folders = (corpus, corpus2)
    picture(lamivex, folders, BLEND_MODES, os.path.join(out, "blend-modes.png"))
    picture(lamivex, folders, DESCRIBED, os.path.join(out, "described.png"))


if __name__ == "__main__":
    main()
