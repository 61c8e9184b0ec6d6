"""Reads documents written by other programs with `lamivex info --json` and `lamivex extract --masks`,
and compares every reported field (the layer tree, names, kinds, effective visibility, masks), every
pixel and every manifest entry with what psd-tools reads from the same file.

Usage: interop_test.py LAMIVEX WORKDIR CASE
CASE: a key of documents.CASES, a path to a .psd, or "corpus" for every file in $LAMIVEX_CORPUS.
"""
import glob
import json
import os
import shutil
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import documents  # noqa: E402
import psd_oracle  # noqa: E402

INFO_FIELDS = ("index", "record", "name", "kind", "parent", "depth", "children", "bounds", "visible",
               "effectiveVisible", "opacity", "blendMode", "clipping", "flags", "groupOpen", "groupId")
MASK_FIELDS = ("enabled", "bounds", "defaultColor")



def name_as_text(name):
    """A psd-tools name where psd-tools is demonstrably wrong about Unicode name blocks, as text:
    - it keeps a NUL unit that the block's count includes as part of the name ("Background\\0" in
      agpsd__read_rle-fail.psd); a NUL ends a name (Photoshop shows "Background") and cannot be in a file
      name;
    - it decodes each UTF-16 unit of a surrogate pair on its own and returns two lone surrogates
      (psdtools__layer-name-emoji.psd: D83D DC7D, which is U+1F47D); lone surrogates are not text and
      cannot be written as UTF-8. A lone surrogate that has no partner is shown as U+FFFD.
    Every other name is psd-tools' own."""
    name = name.split("\0", 1)[0]
    units = name.encode("utf-16-be", "surrogatepass")
    return units.decode("utf-16-be", "replace")


class Mismatch(Exception):
    pass


def run(args):
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        raise Mismatch(f"{' '.join(args)} exited with {result.returncode}: {result.stderr.strip()}")
    if result.stderr:
        raise Mismatch(f"{' '.join(args)} printed on stderr: {result.stderr.strip()}")
    return result.stdout


def read_png(path, mask=False):
    """The pixels as RGBA. An opaque image must be stored as RGB, one with any other alpha as RGBA, and a
    mask as grey."""
    with Image.open(path) as image:
        stored = image.mode
        if stored not in (("L",) if mask else ("RGB", "RGBA")):
            raise Mismatch(f"{path}: mode {stored}, expected {'L' if mask else 'RGBA or RGB'}")
        pixels = np.asarray(image.convert("RGBA"))
    if mask:
        return pixels
    if (stored == "RGB") != bool(np.all(pixels[:, :, 3] == 255)):
        raise Mismatch(f"{path}: stored as {stored}, but RGB is for opaque images and only for them")
    return pixels


def compare_pixels(label, actual, expected):
    if actual.shape != expected.shape:
        raise Mismatch(f"{label}: {actual.shape[1]}x{actual.shape[0]} pixels, expected "
                       f"{expected.shape[1]}x{expected.shape[0]}")
    differ = np.argwhere(np.any(actual != expected, axis=2))
    if len(differ):
        y, x = differ[0]
        raise Mismatch(f"{label}: {len(differ)} pixels differ, first at ({x}, {y}): RGBA "
                       f"{tuple(actual[y, x])}, expected {tuple(expected[y, x])}")


def image_file(directory, index, prefix="layer"):
    name = f"{prefix}-{index:03d}"
    found = glob.glob(os.path.join(directory, "merged.png" if index < 0 else name + "*.png"))
    if index >= 0:  # layer-001* must not also match layer-0010-...
        found = [f for f in found if os.path.basename(f)[len(name)] in "-."]
    if len(found) > 1:
        raise Mismatch(f"several files for image {index}: {found}")
    return found[0] if found else None


def check_info(lamivex, psd, expected):
    info = json.loads(run([lamivex, "info", "--json", psd]))
    for key in ("width", "height", "recordCount", "children"):
        if info[key] != expected[key]:
            raise Mismatch(f"info {key} {info[key]}, expected {expected[key]}")
    if info["merged"] != ("blank" if expected["mergedBlank"] else "stored"):
        raise Mismatch(f"info merged {info['merged']!r}, but psd-tools says blank={expected['mergedBlank']}")
    if info["layerCount"] != len(expected["layers"]):
        raise Mismatch(f"info layerCount {info['layerCount']}, expected {len(expected['layers'])}")
    for got, want in zip(info["layers"], expected["layers"]):
        for key in INFO_FIELDS:
            if got[key] != want[key]:
                raise Mismatch(f"layer {want['index']} {key}: {got[key]!r}, expected {want[key]!r}")
        mask, want_mask = got["mask"], want["mask"]
        if (mask is None) != (want_mask is None) or (
                mask and any(mask[key] != want_mask[key] for key in MASK_FIELDS)):
            raise Mismatch(f"layer {want['index']} mask: {mask!r}, expected {want_mask!r}")
        if got["maskEnabled"] != bool(want_mask and want_mask["enabled"]):
            raise Mismatch(f"layer {want['index']} maskEnabled: {got['maskEnabled']!r}")


def expected_images(expected, crop):
    """(file prefix, index, kind, pixels or None, uncropped rect, rect) for the merged image, each layer
    and each user mask (as grey pixels) after the given crop; a mask is cut to the canvas by both crops."""
    width, height = expected["width"], expected["height"]
    canvas = (0, 0, width, height)
    images = [("merged", -1, expected["merged"], canvas)]
    for layer in expected["layers"]:
        b = layer["bounds"]
        if layer["kind"] != "group":
            images.append(("layer", layer["index"], layer["pixels"], (b["left"], b["top"], b["right"], b["bottom"])))
        if layer["mask"] is not None:
            m = layer["mask"]["bounds"]
            plane = layer["maskPixels"]
            grey = None
            if plane is not None and plane.size:
                grey = np.dstack([plane, plane, plane, np.full(plane.shape, 255, np.uint8)])
            images.append(("mask", layer["index"], grey, (m["left"], m["top"], m["right"], m["bottom"])))
    for prefix, index, pixels, uncropped in images:
        bounds = uncropped
        if crop != "none":
            pixels, bounds = psd_oracle.crop_to_canvas(pixels, bounds, width, height)
        if crop == "visible" and prefix != "mask":
            pixels, bounds = psd_oracle.trim_to_visible(pixels, bounds)
        yield prefix, index, pixels, uncropped, bounds


def rect_json(rect):
    return dict(zip(("left", "top", "right", "bottom"), (int(v) for v in rect)))


def check_extract(lamivex, psd, expected, work, crop):
    out = os.path.join(work, "extract-" + crop)
    shutil.rmtree(out, ignore_errors=True)
    run([lamivex, "extract", psd, "-o", out, "--crop", crop, "--masks"])
    written = set(glob.glob(os.path.join(out, "*")))
    with open(os.path.join(out, "manifest.json"), encoding="utf-8") as f:
        manifest = {entry["file"]: entry for entry in json.load(f)["files"]}
    written.discard(os.path.join(out, "manifest.json"))
    for prefix, index, pixels, uncropped, bounds in expected_images(expected, crop):
        label = f"--crop {crop}: " + ("merged image" if index < 0 else f"{prefix} {index}")
        path = image_file(out, index, prefix)
        if pixels is None:
            if path:
                raise Mismatch(f"{label}: has no pixels, but {path} was written")
            continue
        if not path:
            raise Mismatch(f"{label}: no file written")
        written.discard(path)
        compare_pixels(label, read_png(path, prefix == "mask"), pixels)
        entry = manifest.pop(os.path.basename(path), None)
        want = {"image": prefix, "layer": None if index < 0 else index, "bounds": rect_json(bounds),
                "uncropped": rect_json(uncropped)}
        if index >= 0:
            want.update(name=expected["layers"][index]["name"], kind=expected["layers"][index]["kind"])
        if entry is None or any(entry[key] != value for key, value in want.items()):
            raise Mismatch(f"{label}: manifest entry {entry}, expected {want}")
    if written:
        raise Mismatch(f"--crop {crop}: unexpected files {sorted(written)}")
    if manifest:
        raise Mismatch(f"--crop {crop}: the manifest lists files not written: {sorted(manifest)}")


def check_refused(lamivex, psd, work, code):
    """The library must refuse the document: status 1, one line ending in the code, no output."""
    out = os.path.join(work, "refused")
    for args in ([lamivex, "info", psd], [lamivex, "extract", psd, "-o", out]):
        result = subprocess.run(args, capture_output=True, text=True)
        line = result.stderr.strip()
        if result.returncode != 1 or "\n" in line or not line.endswith(f"(code {code})"):
            raise Mismatch(f"{args[1]}: status {result.returncode}, {line!r}; expected status 1 and code {code}")
        if os.path.exists(out):
            raise Mismatch(f"{args[1]}: created {out} for a document it cannot open")


def check_document(lamivex, psd, work):
    """Compares everything for one document; returns a summary, raises Mismatch."""
    code = psd_oracle.expected_document_failure(psd)
    if code is not None:
        check_refused(lamivex, psd, work, code)
        return f"refused with code {code}, as expected"
    rgba = psd_oracle.reads_rgba(psd)
    expected = psd_oracle.describe_tree(psd, pixels=rgba)
    corrected = []
    for layer in expected["layers"]:
        name = name_as_text(layer["name"])
        if name != layer["name"]:
            corrected.append(f"{layer['name']!r} read as {name!r}")
            layer["name"] = name
    check_info(lamivex, psd, expected)
    if not rgba:
        return f"{len(expected['layers'])} layers: the tree matches psd-tools"
    for crop in ("none", "canvas", "visible"):
        check_extract(lamivex, psd, expected, work, crop)
    groups = sum(layer["kind"] == "group" for layer in expected["layers"])
    return (f"{len(expected['layers'])} layers ({groups} groups), their masks and the merged image match "
            "psd-tools" + (f" (psd-tools' names {', '.join(corrected)})" if corrected else ""))


SKIPPED = 77  # CTest's SKIP_RETURN_CODE


def main():
    lamivex, work, case = sys.argv[1:4]
    work = os.path.join(work, os.path.basename(case))
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    if case == "corpus":
        # Real files written by Photoshop and others, when the checkout has them beside it.
        corpus = os.environ.get("LAMIVEX_CORPUS")
        if not corpus or not os.path.isdir(corpus):
            print("LAMIVEX_CORPUS is not set to a directory of PSD files; skipped")
            return SKIPPED
        paths = sorted(glob.glob(os.path.join(corpus, "*.psd")) + glob.glob(os.path.join(corpus, "*.psb")))
    elif case in documents.CASES:
        paths = [documents.CASES[case](work)]
    else:
        paths = [case]

    failed = 0
    for psd in paths:
        try:
            psd_oracle.open_psd(psd)
        except Exception as error:  # noqa: BLE001 - psd-tools cannot judge a file it cannot read
            print(f"{psd}: psd-tools cannot read it ({type(error).__name__}); skipped")
            continue
        try:
            print(f"{psd}: {check_document(lamivex, psd, work)}")
        except Mismatch as error:
            print(f"{psd}: {error}", file=sys.stderr)
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
