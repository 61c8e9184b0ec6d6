#!/usr/bin/python3
"""Measures the reference compositor, or the C++ compositor (and psd-tools' composite), against the
merged images Photoshop stored in real documents.

    tests/composite/check_corpus.py [--corpus DIR] [--library LIB] [--psd-tools] [--modes] [FILE ...]

DIR defaults to $LAMIVEX_CORPUS; without either the check is skipped (exit status 77, CTest's skip).

For every 8-bit RGB PSD with layers and a real stored merged image (PSB, other depths and modes, and
ZIP-compressed layers are skipped) it prints PSNR, the largest difference and the share of values
within +/-1, with psd-tools' figures on the same line when asked. Where the stored image has
transparency, alpha is compared everywhere and colour where it is opaque; otherwise the composite is
matted on white. --modes adds a table per blend mode for the file that holds one group per mode.
--library measures LamivexDoc_Composite of the liblamivexdoc it names (loaded with ctypes) instead of
the reference; a file is then strict when the library's report says it is exact.

The exit status is 1 when a file that uses nothing the file cannot hold (layer effects, adjustment
or fill layers, text, vector shapes or masks, smart objects, mask density or feather) has a value off
by more than 2 or fewer than 99.99 % within 1, when a blend mode but dissolve has fewer than 95 %
within 1, when a file of MEASURED (drawn by the library, but only to within a few levels) falls below
its bounds, or (with --psd-tools) when psd-tools has as many files within 1 as we do. --measured measures only the
files of MEASURED, found in DIR or else $LAMIVEX_CORPUS2.
"""
import argparse
import os
import sys
import time
import warnings

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cppcomposite  # noqa: E402
import psdcomposite  # noqa: E402
import psddocument  # noqa: E402

BLEND_MODES_FILE = "psdtools__rgb-blend-modes.psd"
STRICT_MAX = 2
STRICT_WITHIN_ONE = 0.9999
MODE_WITHIN_ONE = 0.95
SKIPPED = 77  # CTest's SKIP_RETURN_CODE
# Documents the C++ compositor draws to within a few levels (its report says which part): the share of
# values within 2 they keep at least, and their largest difference at most, as measured.
MEASURED = {
    "pt18__adjustments__huesaturation_saturation_rgb.psd": (0.999, 7),
    "pt18__adjustments__huesaturation_colorize_rgb.psd": (0.999, 3),
    "pt18__adjustments__levels_rgb.psd": (0.999, 2),
    # brightness/contrast (+14) on a colour of its own; the 31 is a gradient overlay's
    "psdtools__clipping-mask2.psd": (0.996, 31),
}


def skip_reason(path):
    """Why a file is not measured, or None. Reads only the header and layer records."""
    with open(path, "rb") as f:
        head = f.read(26)
    if len(head) < 26 or head[:4] != b"8BPS":
        return "not a PSD"
    version = int.from_bytes(head[4:6], "big")
    depth = int.from_bytes(head[22:24], "big")
    mode = int.from_bytes(head[24:26], "big")
    if version != 1:
        return "PSB"
    if depth != 8 or mode != 3:
        return "not 8-bit RGB"
    return None


def stored_is_blank(doc):
    """Photoshop says in resource 1057 when it saved no real composite (it then stores white or a
    notice); without that resource a uniform white image without transparency counts as blank."""
    if doc.has_real_merged is False and doc.writer.startswith("Adobe Photoshop"):
        return True
    if doc.has_real_merged is None and not doc.merged_has_alpha:
        return bool((doc.merged[..., :3] == 255).all())
    return False


def differences(rgba, doc, region=None):
    """Absolute differences against the stored image: alpha everywhere and colour where the stored
    image is opaque when it has transparency, else colour after matting on white."""
    stored = doc.merged.astype(np.int64)
    if region is not None:
        l, t, r, b = region
        stored = stored[t:b, l:r]
        rgba = rgba[t:b, l:r]
    if doc.merged_has_alpha:
        da = np.abs(rgba[..., 3].astype(np.int64) - stored[..., 3]).reshape(-1)
        opaque = stored[..., 3] == 255
        dc = np.abs(rgba[..., :3].astype(np.int64) - stored[..., :3])[opaque].reshape(-1)
        return da, dc
    dc = np.abs(psdcomposite.matte(rgba, (255, 255, 255)).astype(np.int64) - stored[..., :3]).reshape(-1)
    return np.zeros(0, np.int64), dc


class Figures:
    def __init__(self, da, dc):
        d = np.concatenate([da, dc])
        self.count = d.size
        self.max = int(d.max()) if d.size else 0
        self.within_one = float((d <= 1).mean()) if d.size else 1.0
        self.within_two = float((d <= 2).mean()) if d.size else 1.0
        self.exact = float((d == 0).mean()) if d.size else 1.0
        self.colour_within_one = float((dc <= 1).mean()) if dc.size else 1.0
        self.alpha_within_one = float((da <= 1).mean()) if da.size else 1.0
        mse = float((d.astype(np.float64) ** 2).mean()) if d.size else 0.0
        self.psnr = float("inf") if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)

    def cells(self):
        psnr = "inf" if self.psnr == float("inf") else "%.2f" % self.psnr
        return "%7s %4d %9.4f%%" % (psnr, self.max, 100 * self.within_one)


def psdtools_composite(path):
    """psd-tools' own composite of the visible layers (not its stored preview), as an RGBA array."""
    from psd_tools import PSDImage
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        image = PSDImage.open(path).composite(ignore_preview=True)
    rgba = np.asarray(image.convert("RGBA"))
    if image.mode == "RGB":  # psd-tools drops alpha for documents whose stored image has none
        rgba = rgba.copy()
        rgba[..., 3] = 255
    return rgba


def mode_groups(doc):
    """(blend key, half name, region) for each group of the blend-modes file: one group per mode, with
    a layer in that mode over a layer in normal mode."""
    out = []
    for half in doc.root:
        for group in half.children:
            if not group.is_group or len(group.children) != 2:
                continue
            key = group.children[1].blend
            rects = [c.rect for c in group.children]
            region = (max(0, min(r[0] for r in rects)), max(0, min(r[1] for r in rects)),
                      min(doc.width, max(r[2] for r in rects)), min(doc.height, max(r[3] for r in rects)))
            out.append((key, half.name, region))
    return out


MODE_NAMES = {
    b"norm": "normal", b"diss": "dissolve", b"dark": "darken", b"mul ": "multiply", b"idiv": "colour burn",
    b"lbrn": "linear burn", b"dkCl": "darker colour", b"lite": "lighten", b"scrn": "screen",
    b"div ": "colour dodge", b"lddg": "linear dodge", b"lgCl": "lighter colour", b"over": "overlay",
    b"sLit": "soft light", b"hLit": "hard light", b"vLit": "vivid light", b"lLit": "linear light",
    b"pLit": "pin light", b"hMix": "hard mix", b"diff": "difference", b"smud": "exclusion",
    b"fsub": "subtract", b"fdiv": "divide", b"hue ": "hue", b"sat ": "saturation", b"colr": "colour",
    b"lum ": "luminosity",
}


def print_modes(doc, ours, theirs):
    print()
    print("Per blend mode (%s: each mode over its two halves, colour where opaque and alpha)"
          % BLEND_MODES_FILE)
    print("%-15s %9s %9s %5s %9s   %9s %5s" % ("mode", "exact", "<=1", "max", "alpha<=1", "pt <=1", "pt max"))
    failures = []
    by_mode = {}
    for key, _, region in mode_groups(doc):
        da, dc = differences(ours, doc, region)
        entry = by_mode.setdefault(key, [[], [], [], []])
        entry[0].append(da)
        entry[1].append(dc)
        if theirs is not None:
            pa, pc = differences(theirs, doc, region)
            entry[2].append(pa)
            entry[3].append(pc)
    for key, (das, dcs, pas, pcs) in by_mode.items():
        f = Figures(np.concatenate(das), np.concatenate(dcs))
        line = "%-15s %8.3f%% %8.3f%% %5d %8.3f%%" % (MODE_NAMES.get(key, key.decode()), 100 * f.exact,
                                                     100 * f.within_one, f.max, 100 * f.alpha_within_one)
        if pas:
            p = Figures(np.concatenate(pas), np.concatenate(pcs))
            line += "   %8.3f%% %5d" % (100 * p.within_one, p.max)
        print(line)
        if key != b"diss" and f.within_one < MODE_WITHIN_ONE:
            failures.append("mode %s: %.3f%% within 1" % (MODE_NAMES.get(key), 100 * f.within_one))
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--corpus", default=os.environ.get("LAMIVEX_CORPUS"),
                        help="folder of PSD files (default: $LAMIVEX_CORPUS)")
    parser.add_argument("files", nargs="*", help="file names in the folder (default: all)")
    parser.add_argument("--psd-tools", action="store_true", help="measure psd-tools' composite too")
    parser.add_argument("--modes", action="store_true", help="per-mode table for the blend-modes file")
    parser.add_argument("--library", help="measure the C++ compositor of this liblamivexdoc instead")
    parser.add_argument("--measured", action="store_true",
                        help="only the files of MEASURED (default folder: $LAMIVEX_CORPUS2)")
    args = parser.parse_args()
    if args.measured:
        args.corpus = args.corpus if "--corpus" in sys.argv else os.environ.get("LAMIVEX_CORPUS2")
        if args.corpus and os.path.isdir(args.corpus):
            args.files = [n for n in sorted(MEASURED) if os.path.exists(os.path.join(args.corpus, n))]
            if not args.files:
                print("none of the measured files in %s; skipped" % args.corpus)
                return SKIPPED
    if not args.corpus or not os.path.isdir(args.corpus):
        print("no corpus folder (--corpus, or $LAMIVEX_CORPUS; with --measured $LAMIVEX_CORPUS2); skipped")
        return SKIPPED

    names = args.files or sorted(n for n in os.listdir(args.corpus) if n.lower().endswith((".psd", ".psb")))
    lib = cppcomposite.load(args.library) if args.library else None
    print("Measuring %s" % ("the C++ compositor (%s)" % os.path.basename(args.library) if lib else
                            "the reference compositor"))
    failures = []
    ours_ok = theirs_ok = measured = 0
    header = "%-42s %7s %4s %10s %7s  %-7s" % ("file", "PSNR", "max", "<=1", "time", "strict")
    if args.psd_tools:
        header += " | %7s %4s %10s %7s" % ("pt PSNR", "max", "<=1", "time")
    print(header)
    for name in names:
        path = os.path.join(args.corpus, name)
        reason = skip_reason(path)
        if reason:
            continue
        try:
            doc = psddocument.read(path)
        except Exception as error:  # a file psd-tools cannot parse is reported, not measured
            print("%-42s unreadable: %s" % (name, error))
            continue
        if not doc.layers or doc.uses_zip or stored_is_blank(doc):
            continue
        measured += 1
        if lib is not None:
            with open(path, "rb") as stream:
                data = stream.read()
            start = time.perf_counter()
            try:
                ours, report = cppcomposite.composite(lib, data)
            except cppcomposite.CompositeError as error:
                failures.append("%s: the library failed: %s" % (name, error))
                print("%-42s the library failed: %s" % (name, error))
                continue
            elapsed = time.perf_counter() - start
            approximate = [report.summary.decode()] if report.approximate() else []
        else:
            start = time.perf_counter()
            ours = psdcomposite.composite(doc)
            elapsed = time.perf_counter() - start
            approximate = sorted(psddocument.approximations(doc))
        f = Figures(*differences(ours, doc))
        strict = not approximate
        line = "%-42s %s %6.2fs  %-7s" % (name, f.cells(), elapsed, "yes" if strict else "no")
        if f.max <= 1:
            ours_ok += 1
        if strict and (f.max > STRICT_MAX or f.within_one < STRICT_WITHIN_ONE):
            failures.append("%s: max %d, %.4f%% within 1" % (name, f.max, 100 * f.within_one))
        if lib and name in MEASURED and (f.within_two < MEASURED[name][0] or f.max > MEASURED[name][1]):
            failures.append("%s: max %d, %.4f%% within 2; measured bounds %.2f%%, %d"
                            % (name, f.max, 100 * f.within_two, 100 * MEASURED[name][0], MEASURED[name][1]))
        theirs = None
        if args.psd_tools:
            try:
                start = time.perf_counter()
                theirs = psdtools_composite(path)
                pt_elapsed = time.perf_counter() - start
                p = Figures(*differences(theirs, doc))
                line += " | %s %6.2fs" % (p.cells(), pt_elapsed)
                if p.max <= 1:
                    theirs_ok += 1
            except Exception as error:
                line += " | psd-tools failed: %s" % type(error).__name__
        if approximate:
            line += "  (" + ", ".join(approximate) + ")"
        print(line, flush=True)
        if args.modes and name == BLEND_MODES_FILE:
            failures += print_modes(doc, ours, theirs)
            print()
    print()
    print("%d files measured; every value within 1: %d (ours)" % (measured, ours_ok)
          + (", %d (psd-tools)" % theirs_ok if args.psd_tools else ""))
    if args.psd_tools and ours_ok <= theirs_ok:
        failures.append("psd-tools has %d files within 1, we have %d" % (theirs_ok, ours_ok))
    for failure in failures:
        print("FAIL " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
