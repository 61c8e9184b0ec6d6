#!/usr/bin/env python3
"""Compares the effect kernels' results on the system's GDI under Wine with the Linux build's.

Usage: compare_kernels.py LINUX_DIR WINE_DIR

Both folders hold what plugin_kernel_pixels wrote (<effect>.bgra, 37 x 23, top-down BGRA) from the
same picture, parameters and generator state. Exit status 0 when every rule below holds; the figures
are printed.

- colors, button, mollivo: the colour bytes are equal, byte for byte. Where the platform decides,
  alpha differs: Windows' SetPixel on a 32-bit bitmap writes alpha 0, the Linux stand-in keeps the
  pixel's alpha (Mollivo only copies and blends blocks, so its alpha is equal too).
- diffuse (three directions): Diffuse writes back the invalid colour 0xFFFFFFFF it reads beyond the
  last column or row. The Linux stand-in refuses such a value and leaves the pixel; Wine writes it as
  black. So every pixel whose colour differs is black under Wine (and none is black on Linux).
- umbrino: the new bitmap's content and the 0xFF AlphaFormat pass are the platform's (checked by
  compare_umbrino.py against a model); only the figures are printed here.
"""
import os
import sys

from compare_umbrino import H, W


def platform_differences(name, linux, wine):
    """The rules above for one result: a line of figures and the list of rules broken."""
    failures = []
    if len(linux) != W * H * 4 or len(wine) != W * H * 4:
        return f"{name}: wrong size", [f"{name}: wrong size"]
    pixels = range(0, W * H * 4, 4)
    colour = [i for i in pixels if linux[i:i + 3] != wine[i:i + 3]]
    alpha = sum(1 for i in pixels if linux[i + 3] != wine[i + 3])
    largest = max([abs(linux[i + k] - wine[i + k]) for i in colour for k in range(3)] + [0])
    figures = f"{name}: {len(colour)} of {W * H} pixels differ in colour (by up to {largest}), {alpha} in alpha"
    if name in ("colors", "button", "mollivo") and colour:
        failures.append(f"{name}: colours differ")
    if name in ("colors", "button") and any(wine[i + 3] != 0 for i in pixels if linux[i + 3] != wine[i + 3]):
        failures.append(f"{name}: an alpha differs that is not SetPixel's 0")
    if name == "mollivo" and alpha:
        failures.append("mollivo: alpha differs")
    if name.startswith("diffuse"):
        if any(wine[i:i + 3] != bytes(3) for i in colour):
            failures.append(f"{name}: a pixel differs that is not the invalid colour written as black")
        if any(linux[i:i + 3] == bytes(3) for i in pixels):
            failures.append(f"{name}: the Linux result has black pixels, so the rule cannot tell")
    return figures, failures


def main():
    linux_dir, wine_dir = sys.argv[1:3]
    failures = []
    for name in ("colors", "button", "mollivo", "diffuse-sluch", "diffuse-sverhu", "diffuse-sprava", "umbrino"):
        linux = open(os.path.join(linux_dir, name + ".bgra"), "rb").read()
        wine = open(os.path.join(wine_dir, name + ".bgra"), "rb").read()
        figures, broken = platform_differences(name, linux, wine)
        print(figures)
        failures += broken
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
