#!/usr/bin/python3
"""Measures the composite of documents in every colour mode and depth but 8-bit RGB (CMYK, greyscale,
Lab, 16 and 32 bits) against Photoshop's own drawing of them, with psd-tools' composite beside it.

    tests/composite/check_modes.py --library LIB [--corpus DIR] [--psd-tools] [FILE ...]

DIR defaults to $LAMIVEX_CORPUS2; without either the check is skipped (exit status 77, CTest's skip).

Two references for each document with layers:
- "stored": the merged image Photoshop stored, as the library decodes it to RGBA (the same conversion
  as the composite's, so the figures are those of compositing in the document's own space and depth);
- "png": where a .png sits beside the document, that merged image converted to sRGB through the
  document's profile by another tool (the figures then hold the conversion as well).
Where the stored image has transparency, alpha is compared everywhere and colour where it is opaque;
otherwise the composite is matted on white. A document whose composite the library reports as
approximate (adjustment layers, effects, ...) is listed but not held to the bars.

The exit status is 1 when an exact document has fewer than HELD_WITHIN_TWO of its values within 2 of
the stored image, or a value off by more than HELD_MAX, or a document of MEASURED falls below its
bounds.
"""
import argparse
import ctypes
import os
import sys
import warnings

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cppcomposite  # noqa: E402
import psdcomposite  # noqa: E402

SKIPPED = 77
HELD_WITHIN_TWO = 0.999
HELD_MAX = 3
# Documents drawn to within a few levels (the report says which part): the share of values within 2
# they keep at least, and their largest difference at most, against the stored image, as measured.
MEASURED = {
    "pt18__adjustments__brightnesscontrast_grayscale.psd": (0.41, 14),
    "pt18__adjustments__brightnesscontrast_cmyk.psd": (0.42, 44),
}
MODES = {0: "bitmap", 1: "grey", 2: "indexed", 3: "RGB", 4: "CMYK", 7: "multichannel", 8: "duotone", 9: "Lab"}


def header(path):
    with open(path, "rb") as f:
        head = f.read(26)
    if len(head) < 26 or head[:4] != b"8BPS":
        return None
    return int.from_bytes(head[24:26], "big"), int.from_bytes(head[22:24], "big")


def merged(lib, data):
    """The stored merged image as the library decodes it (RGBA), and the document's layer count."""
    lib.LamivexDoc_DecodeMerged.argtypes = [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_void_p, ctypes.c_size_t,
                                            ctypes.POINTER(cppcomposite.Rect), ctypes.POINTER(cppcomposite.Error)]
    buffer = ctypes.create_string_buffer(bytes(data), len(data))
    doc = ctypes.c_void_p()
    error = cppcomposite.Error()
    code = lib.LamivexDoc_OpenMemory(buffer, len(data), 300000, ctypes.byref(doc), ctypes.byref(error))
    if code != 0:
        raise cppcomposite.CompositeError(code, error.message.decode("utf-8", "replace"))
    try:
        info = cppcomposite.Info()
        lib.LamivexDoc_GetInfo(doc, ctypes.byref(info))
        out = np.zeros((info.height, info.width, 4), np.uint8)
        code = lib.LamivexDoc_DecodeMerged(doc, 0, out.ctypes.data, out.nbytes, None, ctypes.byref(error))
        if code != 0:
            raise cppcomposite.CompositeError(code, error.message.decode("utf-8", "replace"))
        return out, info.layerCount
    finally:
        lib.LamivexDoc_Close(doc)


def differences(rgba, reference):
    """Absolute differences: alpha everywhere and colour where the reference is opaque when it has
    transparency, else colour after matting on white."""
    ref = reference.astype(np.int64)
    if (ref[..., 3] != 255).any():
        da = np.abs(rgba[..., 3].astype(np.int64) - ref[..., 3]).reshape(-1)
        opaque = ref[..., 3] == 255
        dc = np.abs(rgba[..., :3].astype(np.int64) - ref[..., :3])[opaque].reshape(-1)
        return np.concatenate([da, dc])
    return np.abs(psdcomposite.matte(rgba, (255, 255, 255)).astype(np.int64) - ref[..., :3]).reshape(-1)


def cells(d):
    if d is None:
        return "%8s %8s %4s" % ("-", "-", "-")
    return "%7.2f%% %7.2f%% %4d" % (100 * (d <= 1).mean(), 100 * (d <= 2).mean(), int(d.max()) if d.size else 0)


def png_reference(path):
    png = path[:-4] + ".png"
    if not os.path.exists(png):
        return None
    from PIL import Image
    return np.asarray(Image.open(png).convert("RGBA"))


def psdtools_composite(path):
    """psd-tools' composite of the visible layers to RGBA as the library converts colours: CMYK through
    the document's profile (relative colorimetric with black-point compensation), Lab from D50, other
    modes as stored."""
    import io
    from PIL import ImageCms
    from psd_tools import PSDImage
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        psd = PSDImage.open(path)
        image = psd.composite(ignore_preview=True)
    alpha = image.getchannel("A") if "A" in image.getbands() else None
    colour = image.convert({"LA": "L", "RGBA": "RGB"}.get(image.mode, image.mode)) if alpha else image
    srgb = ImageCms.createProfile("sRGB")
    flags = ImageCms.FLAGS["BLACKPOINTCOMPENSATION"]
    icc = psd.image_resources.get_data(1039)
    if colour.mode == "CMYK" and icc:
        profile = ImageCms.ImageCmsProfile(io.BytesIO(icc))
        colour = ImageCms.profileToProfile(colour, profile, srgb, renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC,
                                           outputMode="RGB", flags=flags)
    elif colour.mode == "LAB":
        transform = ImageCms.buildTransform(ImageCms.createProfile("LAB", 5000), srgb, "LAB", "RGB",
                                            renderingIntent=ImageCms.Intent.RELATIVE_COLORIMETRIC, flags=flags)
        colour = ImageCms.applyTransform(colour, transform)
    rgba = np.array(colour.convert("RGBA"))
    rgba[..., 3] = np.asarray(alpha) if alpha is not None else 255
    return rgba


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--corpus", default=os.environ.get("LAMIVEX_CORPUS2"))
    parser.add_argument("--library", required=True, help="liblamivexdoc to measure")
    parser.add_argument("--psd-tools", action="store_true", help="measure psd-tools' composite too")
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()
    if not args.corpus or not os.path.isdir(args.corpus):
        print("no corpus folder (--corpus or LAMIVEX_CORPUS2); skipped")
        return SKIPPED
    lib = cppcomposite.load(args.library)
    names = args.files or sorted(n for n in os.listdir(args.corpus) if n.lower().endswith((".psd", ".psb")))
    line = "%-48s %-12s %-6s | %-22s | %-22s" % ("file", "mode", "exact", "stored: <=1 <=2 max", "png: <=1 <=2 max")
    if args.psd_tools:
        line += " | %-22s | %-22s" % ("pt stored", "pt png")
    print(line)
    failures = []
    for name in names:
        path = os.path.join(args.corpus, name)
        mode_depth = header(path)
        if mode_depth is None or mode_depth == (3, 8):
            continue
        mode, depth = mode_depth
        with open(path, "rb") as f:
            data = f.read()
        try:
            stored, layers = merged(lib, data)
            if layers == 0:
                continue
            ours, report = cppcomposite.composite(lib, data)
        except cppcomposite.CompositeError as e:
            print("%-48s %-12s refused: %s" % (name, "%s %d" % (MODES.get(mode, mode), depth), e))
            failures.append("%s: %s" % (name, e))
            continue
        exact = not report.approximate()
        d = differences(ours, stored)
        png = png_reference(path)
        dp = differences(ours, png) if png is not None and png.shape == ours.shape else None
        line = "%-48s %-12s %-6s | %s | %s" % (name, "%s %d" % (MODES.get(mode, mode), depth),
                                                "yes" if exact else "no", cells(d), cells(dp))
        if args.psd_tools:
            try:
                theirs = psdtools_composite(path)
                t = differences(theirs, stored) if theirs.shape == stored.shape else None
                tp = differences(theirs, png) if png is not None and theirs.shape == png.shape else None
                line += " | %s | %s" % (cells(t), cells(tp))
            except Exception as e:  # psd-tools' own failures are figures too
                line += " | psd-tools failed: %s" % type(e).__name__
        print(line)
        if exact and d.size and ((d <= 2).mean() < HELD_WITHIN_TWO or d.max() > HELD_MAX):
            failures.append("%s: %.3f%% within 2, largest %d" % (name, 100 * (d <= 2).mean(), d.max()))
        bounds = MEASURED.get(os.path.basename(path))
        if bounds and d.size and ((d <= 2).mean() < bounds[0] or d.max() > bounds[1]):
            failures.append("%s: %.3f%% within 2, largest %d; measured bounds %.0f%%, %d"
                            % (name, 100 * (d <= 2).mean(), d.max(), 100 * bounds[0], bounds[1]))
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
