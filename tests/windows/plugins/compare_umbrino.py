#!/usr/bin/env python3
"""Compares Umbrino's result under Wine with the Linux build's on the same picture.

Usage: compare_umbrino.py OUT_DIR LAMIVEX UMBRINO_PGS CLASS_ID

OUT_DIR holds what the Windows test program wrote: umbrino-input.bgra (the 37 x 23 test picture,
top-down BGRA) and umbrino-wine.bgra (the picture after Run under Wine). The Linux build's lamivex
registers its Umbrino.pgs into a temporary registry and applies it to the same picture. Exit status 0
when the comparison holds; the figures are printed.

Where the platform decides, the two differ, and this script checks exactly that difference:
- the content of a new compatible bitmap: Wine's is transparent black (alpha 0), the Linux stand-in's
  opaque black, so the alpha bytes of the result differ;
- the seventh pass (blend value 0xFFE00000, AlphaFormat 0xFF): the Linux stand-in refuses it and
  draws nothing; Wine blends it as with per-pixel alpha (it tests only bit 0 of AlphaFormat).
Without the seventh pass and with the same start the two platforms' six constant-alpha passes agree:
the script checks that the Linux result equals the Wine result where the seventh pass leaves a pixel
alone (its shifted copy does not reach the first four rows and columns), colour bytes compared.
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

W, H = 37, 23


def picture():
    out = bytearray()
    for y in range(H):
        for x in range(W):
            out += bytes([(x * 7 + y * 3) & 255, (x * x + y * 11) & 255, (x * y * 5 + 40) & 255, 255])
    return bytes(out)


def bgra_to_image(data):
    rgba = bytearray()
    for i in range(0, len(data), 4):
        rgba += bytes([data[i + 2], data[i + 1], data[i], data[i + 3]])
    return Image.frombytes("RGBA", (W, H), bytes(rgba))


def image_to_bgra(image):
    rgba = image.convert("RGBA").tobytes()
    out = bytearray()
    for i in range(0, len(rgba), 4):
        out += bytes([rgba[i + 2], rgba[i + 1], rgba[i], rgba[i + 3]])
    return bytes(out)


def main():
    out_dir, lamivex, module, clsid = sys.argv[1:5]
    given = open(os.path.join(out_dir, "umbrino-input.bgra"), "rb").read()
    wine = open(os.path.join(out_dir, "umbrino-wine.bgra"), "rb").read()
    failures = []
    if given != picture():
        failures.append("the Windows program's input is not the test picture")
    with tempfile.TemporaryDirectory() as work:
        env = dict(os.environ, LAMIVEX_REGISTRY=os.path.join(work, "registry"))
        source, result = os.path.join(work, "in.png"), os.path.join(work, "out.png")
        bgra_to_image(given).save(source)
        subprocess.run([lamivex, "register", module], env=env, check=True, stdout=subprocess.DEVNULL)
        subprocess.run([lamivex, "apply", "--clsid", clsid, source, result], env=env, check=True,
                       stdout=subprocess.DEVNULL)
        linux = image_to_bgra(Image.open(result))

    differing = alpha_only = untouched_equal = untouched = 0
    max_colour = 0
    for y in range(H):
        for x in range(W):
            i = (y * W + x) * 4
            a, b = linux[i:i + 4], wine[i:i + 4]
            colour = max(abs(a[c] - b[c]) for c in range(3))
            if a != b:
                differing += 1
                if colour == 0:
                    alpha_only += 1
            max_colour = max(max_colour, colour)
            if x < 4 or y < 4:  # beyond the seventh pass's shifted copy
                untouched += 1
                if a[:3] == b[:3]:
                    untouched_equal += 1
    print(f"Umbrino {W} x {H}: {differing} of {W * H} pixels differ between Linux and Wine "
          f"({alpha_only} in alpha only); largest colour difference {max_colour}; "
          f"outside the seventh pass {untouched_equal} of {untouched} pixels have equal colours")
    if untouched_equal != untouched:
        failures.append("the six constant-alpha passes do not agree between the platforms")
    if wine == given:
        failures.append("Run changed nothing under Wine")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
