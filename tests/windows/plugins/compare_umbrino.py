#!/usr/bin/env python3
"""Compares Umbrino's result under Wine with the Linux build's on the same picture.

Usage: compare_umbrino.py OUT_DIR LAMIVEX UMBRINO_PGS CLASS_ID

OUT_DIR holds what the Windows test program wrote: umbrino-input.bgra (the 37 x 23 test picture,
top-down BGRA) and umbrino-wine.bgra (the picture after Run under Wine). The Linux build's lamivex
registers its Umbrino.pgs into a temporary registry and applies it to the same picture. Exit status 0
when the comparison holds; the figures are printed.

Where the platform decides, the two differ:
- the content of a new compatible bitmap: Wine's is transparent black (alpha 0), the Linux stand-in's
  opaque black;
- the seventh pass (blend value 0xFFE00000, AlphaFormat 0xFF): the Linux stand-in refuses it and
  draws nothing; Wine blends it as with per-pixel alpha (it tests only bit 0 of AlphaFormat).
So both results are checked byte for byte against one model of the effect (seven passes of AlphaBlend
at offsets (d, d), d = -2 to 4, onto a new bitmap, then the copy back), run once with each platform's
two decisions; constant-alpha and per-pixel blending round as both platforms do (to nearest, /255).
The Linux build and Wine each equal the model with their own decisions, which shows that those two
decisions are the whole difference; the count of differing pixels is printed.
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


def model(source, start_alpha, seventh_per_pixel):
    """Umbrino on `source` (top-down BGRA): a new W x H bitmap of (0, 0, 0, start_alpha), passes
    d = -2 to 3 blended with constant alpha 128 - 40 d on all four bytes, the seventh (d = 4, constant
    alpha 0xE0) per-pixel with a premultiplied source or not at all; the bitmap is the result."""
    bitmap = bytearray(bytes([0, 0, 0, start_alpha]) * (W * H))
    for d in range(-2, 5):
        seventh = d == 4
        if seventh and not seventh_per_pixel:
            continue
        a = 0xE0 if seventh else 128 - 40 * d
        for y in range(max(0, d), min(H, H + d)):
            for x in range(max(0, d), min(W, W + d)):
                i, j = (y * W + x) * 4, ((y - d) * W + (x - d)) * 4
                if seventh:
                    s = [(source[j + k] * a + 127) // 255 for k in range(4)]
                    for k in range(4):
                        bitmap[i + k] = min(255, s[k] + (bitmap[i + k] * (255 - s[3]) + 127) // 255)
                else:
                    for k in range(4):
                        bitmap[i + k] = (source[j + k] * a + bitmap[i + k] * (255 - a) + 127) // 255
    return bytes(bitmap)


def bgra_to_image(data):
    return Image.frombytes("RGBA", (W, H), data, "raw", "BGRA")


def image_to_bgra(image):
    return image.convert("RGBA").tobytes("raw", "BGRA")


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

    differing = sum(1 for i in range(0, len(linux), 4) if linux[i:i + 4] != wine[i:i + 4])
    colour = max(abs(linux[i] - wine[i]) for i in range(len(linux)) if i % 4 != 3)
    print(f"Umbrino {W} x {H}: {differing} of {W * H} pixels differ between Linux and Wine, colours by up "
          f"to {colour}")
    for name, got, start_alpha, seventh in (("Linux", linux, 255, False), ("Wine", wine, 0, True)):
        expected = model(given, start_alpha, seventh)
        wrong = sum(1 for i in range(0, len(got), 4) if got[i:i + 4] != expected[i:i + 4])
        print(f"{name}: {wrong} pixels differ from the model with the new bitmap's alpha {start_alpha} and "
              f"the seventh pass {'per-pixel' if seventh else 'refused'}")
        if wrong:
            failures.append(f"{name}'s result is not the model's")
    if wine == given:
        failures.append("Run changed nothing under Wine")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
