"""lamivex.compat's speed, side by side in one run (interleaved rounds, medians), on every file of the
corpora that both the library and psd-tools read:

- open, walk (name, kind, bbox, visibility of every layer) and topil() of every layer: lamivex.compat
  against the native package giving the same images (lamivex.open, descendants(), topil(), RGB where a
  layer has no transparency channel, as psd-tools gives it; "native own" is the native package's own
  topil(), RGBA with the mask applied) and against psd-tools (PSDImage.open,
  descendants(include_clip=False), topil());
- composite(force=True) of every document both composite: lamivex.compat against the native composite given as
  psd-tools gives it (white where nothing is drawn; "native own": the native composite's topil(), 0
  there) and against psd-tools' composite(force=True).

The goals: compat / native at most 1.1; psd-tools / compat at least 10 on the first, 30 on the second.

    /usr/bin/python3 bench/compat_bench.py [--build build] [--corpus DIR]... [--rounds 5]
        [--psd-tools-rounds 1]

The corpora default to $LAMIVEX_CORPUS and $LAMIVEX_CORPUS2. psd-tools is Debian's.
"""
import argparse
import glob
import logging
import os
import statistics
import sys
import time
import warnings

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, os.pardir, "python"))


def walk_native(lamivex, path):
    """The native package giving the images psd-tools gives: a layer without transparency as RGB."""
    with lamivex.open(path) as doc:
        for layer in doc.descendants():
            (layer.name, layer.kind, layer.bbox, layer.is_visible())
            if not layer.is_group():
                image = layer.topil(apply_mask=False)
                if image is not None and all(channel != -1 for channel, _ in layer.channels_stored):
                    image.convert("RGB")


def walk_native_rgba(lamivex, path):
    """The native package's own: every layer as RGBA, its mask applied."""
    with lamivex.open(path) as doc:
        for layer in doc.descendants():
            (layer.name, layer.kind, layer.bbox, layer.is_visible())
            if not layer.is_group():
                layer.topil()


def walk_compat(PSDImage, path):
    psd = PSDImage.open(path)
    for layer in psd.descendants(include_clip=False):
        (layer.name, layer.kind, layer.bbox, layer.is_visible())
        if not layer.is_group():
            layer.topil()
    psd.close()


def walk_psd_tools(PSDImage, path):
    psd = PSDImage.open(path)
    for layer in psd.descendants(include_clip=False):
        (layer.name, layer.kind, layer.bbox, layer.is_visible())
        if not layer.is_group():
            layer.topil()


def composite_native(lamivex, path):
    """The native composite as psd-tools gives it: where nothing is drawn, white (under alpha 0)."""
    import numpy as np
    with lamivex.open(path) as doc:
        rgba = doc.composite().numpy()
        words = rgba.reshape(-1).view("<u4")
        np.putmask(words, words < (1 << 24), 0x00FFFFFF)
        Image.fromarray(rgba, "RGBA")


def composite_native_own(lamivex, path):
    """The native package's own: transparent pixels are 0."""
    with lamivex.open(path) as doc:
        doc.composite().topil()


def composite_compat(PSDImage, path):
    psd = PSDImage.open(path)
    psd.composite(force=True)
    psd.close()


def composite_psd_tools(PSDImage, path):
    PSDImage.open(path).composite(force=True)


def timed(work, module, paths):
    start = time.perf_counter()
    for path in paths:
        work(module, path)
    return time.perf_counter() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, os.pardir, "build"), help="the build directory")
    parser.add_argument("--corpus", action="append", help="a directory of PSD files (repeatable)")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--psd-tools-rounds", type=int, default=1, help="0 leaves psd-tools out")
    args = parser.parse_args()
    os.environ.setdefault("LAMIVEX_LIBRARY", os.path.join(args.build, "lib", "liblamivexdoc.so.1"))
    import lamivex
    from lamivex.compat import PSDImage as CompatImage
    from psd_tools import PSDImage as ToolsImage
    logging.getLogger("psd_tools").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")

    folders = args.corpus or [f for f in (os.environ.get("LAMIVEX_CORPUS"), os.environ.get("LAMIVEX_CORPUS2")) if f]
    paths, drawn = [], []
    for path in sorted(p for folder in folders for p in glob.glob(os.path.join(folder, "*.ps[db]"))):
        try:
            lamivex.open(path).close()
            walk_psd_tools(ToolsImage, path)
        except Exception:  # noqa: BLE001 - a file either side refuses is left out
            continue
        paths.append(path)
        try:
            composite_native_own(lamivex, path)
            composite_psd_tools(ToolsImage, path)
        except Exception:  # noqa: BLE001
            continue
        drawn.append(path)
    if not paths:
        sys.exit("no corpus: set LAMIVEX_CORPUS or give --corpus")
    for chosen, what in ((paths, "both read"), (drawn, "both composite")):
        print(f"{len(chosen)} documents that {what}, {sum(os.path.getsize(p) for p in chosen) / 1e6:.1f} MB")

    results = {}
    for title, native, compat, tools, chosen in (("open, walk, topil() of every layer", walk_native, walk_compat,
                                                  walk_psd_tools, paths),
                                                 ("composite(force=True)", composite_native, composite_compat,
                                                  composite_psd_tools, drawn)):
        times = {"native": [], "compat": [], "psd-tools": []}
        own = {walk_native: walk_native_rgba, composite_native: composite_native_own}[native]
        times["native own"] = []
        for round_ in range(args.rounds):
            times["native"].append(timed(native, lamivex, chosen))
            times["native own"].append(timed(own, lamivex, chosen))
            times["compat"].append(timed(compat, CompatImage, chosen))
            if round_ < args.psd_tools_rounds:
                times["psd-tools"].append(timed(tools, ToolsImage, chosen))
        medians = {name: statistics.median(values) for name, values in times.items() if values}
        print(f"\n{title}")
        for name, values in times.items():
            if values:
                print(f"  {name:10} median {medians[name] * 1000:9.1f} ms  (min {min(values) * 1000:.1f}, "
                      f"max {max(values) * 1000:.1f}, {len(values)} rounds)")
        print(f"  compat / native {medians['compat'] / medians['native']:.3f}x" +
              (f", psd-tools / compat {medians['psd-tools'] / medians['compat']:.1f}x" if "psd-tools" in medians
               else ""))
        results[title] = medians
    load = os.getloadavg()
    print(f"\nload average {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}")


if __name__ == "__main__":
    main()
