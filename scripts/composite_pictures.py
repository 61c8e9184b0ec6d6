#!/usr/bin/python3
"""Makes the picture of compositing of the README and docs/compositing-from-c.md: a real document's stored
merged image, the composite that `lamivex composite` draws from its layers, and psd-tools' composite
(forced: its composite() otherwise returns the stored image), side by side on white, at half size.

Usage: scripts/composite_pictures.py LAMIVEX CORPUS_DIR OUT.png
Needs Debian's python3-psd-tools and python3-pil.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image
from psd_tools import PSDImage

DOCUMENT = "psdtools__rgb-blend-modes.psd"


def on_white(image):
    image = image.convert("RGBA")
    return Image.alpha_composite(Image.new("RGBA", image.size, (255, 255, 255, 255)), image).convert("RGB")


def main():
    lamivex, corpus, out = sys.argv[1:4]
    path = os.path.join(corpus, DOCUMENT)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([lamivex, "extract", path, "--layers", "merged", "-o", work, "-q"], check=True)
        subprocess.run([lamivex, "composite", path, "-o", os.path.join(work, "composite.png")], check=True)
        panels = [on_white(Image.open(os.path.join(work, name))) for name in ("merged.png", "composite.png")]
    panels.append(on_white(PSDImage.open(path).composite(force=True)))
    width, height = panels[0].size[0] // 2, panels[0].size[1] // 2
    gap = 24
    picture = Image.new("RGB", (3 * width + 2 * gap, height), (255, 255, 255))
    for i, panel in enumerate(panels):
        picture.paste(panel.resize((width, height), Image.LANCZOS), (i * (width + gap), 0))
    picture.save(out, optimize=True)


if __name__ == "__main__":
    main()
