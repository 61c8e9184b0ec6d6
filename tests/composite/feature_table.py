#!/usr/bin/python3
"""The C++ compositor against Photoshop's stored merged images, grouped by what the documents use: a
Markdown table per feature for docs/compositing.md.

    tests/composite/feature_table.py --library build/lib/liblamivexdoc.so [--psd-tools] DIR ...

Every 8-bit RGB PSD with layers and a real stored merged image in the folders is composited
(LamivexDoc_Composite) and compared as check_corpus.py compares (alpha everywhere and colour where the
stored image is opaque, or colour matted on white). A document counts under every feature its drawn
layers use; "plain layers" are documents that use none of them. For each feature: documents, those
with every value within 1, the share of values within 1 and 2 and the largest difference over all of
them, and psd-tools' composite() figures beside (Debian's python3-psd-tools). Then each document on its
own, with what the report says. Exits 77 (skipped) without a folder.
"""
import argparse
import os
import sys
import time
import warnings

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_corpus  # noqa: E402
import cppcomposite  # noqa: E402
import psddocument  # noqa: E402

# Feature names, in the table's order, with what marks a drawn layer as using it.
FEATURES = [
    ("adjustment layers", lambda n: n.uses(psddocument.ADJUSTMENT_KEYS)),
    ("layer effects", lambda n: n.effects),
    ("fill layers", lambda n: n.uses(psddocument.FILL_KEYS) and not n.uses(psddocument.VECTOR_KEYS)),
    ("shapes and vector masks", lambda n: n.uses(psddocument.VECTOR_KEYS)),
    ("text", lambda n: n.uses(psddocument.TEXT_KEYS)),
    ("smart objects", lambda n: n.uses(psddocument.SMART_OBJECT_KEYS)),
    ("mask density or feather", lambda n: n.user_density != 255 or n.user_feather or n.vector_density != 255
     or n.vector_feather),
    ("clipping", lambda n: n.clipping),
    ("blend-if, knockout, clipped layers blended apart", lambda n: not n.blending_ranges_default
     or n.knockout or not n.blend_clipped),
    ("artboards", lambda n: n.uses({b"artb", b"abdd"})),
    ("dissolve", lambda n: n.blend == b"diss"),
]
PLAIN = "plain layers"


def features(doc):
    found = set()
    for node in psddocument.visible_nodes(doc):
        for name, test in FEATURES:
            if test(node):
                found.add(name)
    return found or {PLAIN}


class Pool:
    """Differences of many documents pooled: counts of values within 1 and 2, the largest."""

    def __init__(self):
        self.files = self.files_within_one = self.values = self.one = self.two = self.max = 0

    def add(self, da, dc):
        d = np.concatenate([da, dc])
        self.files += 1
        self.values += d.size
        self.one += int((d <= 1).sum())
        self.two += int((d <= 2).sum())
        biggest = int(d.max()) if d.size else 0
        self.max = max(self.max, biggest)
        self.files_within_one += biggest <= 1

    def cells(self):
        if not self.files:
            return "– | – | – | –"
        return "%d of %d | %.3f %% | %.3f %% | %d" % (self.files_within_one, self.files,
                                                     100 * self.one / max(self.values, 1),
                                                     100 * self.two / max(self.values, 1), self.max)


def measurable(path):
    if check_corpus.skip_reason(path):
        return None
    try:
        doc = psddocument.read(path)
    except Exception:  # what psd-tools cannot parse is not measured
        return None
    if not doc.layers or doc.uses_zip or check_corpus.stored_is_blank(doc):
        return None
    return doc


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folders", nargs="*", help="folders of PSD files")
    parser.add_argument("--library", required=True, help="path of liblamivexdoc")
    parser.add_argument("--psd-tools", action="store_true", help="psd-tools' composite() beside")
    args = parser.parse_args()
    folders = [f for f in args.folders if os.path.isdir(f)]
    if not folders:
        print("no corpus folder; skipped")
        return check_corpus.SKIPPED
    lib = cppcomposite.load(args.library)
    ours = {name: Pool() for name in [PLAIN] + [n for n, _ in FEATURES] + ["all"]}
    theirs = {name: Pool() for name in ours}
    lines = []
    exact_called = exact_held = 0
    ours_time = theirs_time = 0.0
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not name.lower().endswith(".psd"):
                continue
            doc = measurable(path)
            if doc is None:
                continue
            with open(path, "rb") as stream:
                data = stream.read()
            start = time.perf_counter()
            try:
                rgba, report = cppcomposite.composite(lib, data)
            except cppcomposite.CompositeError as error:
                lines.append("| %s | failed: %s | | |" % (name, error))
                continue
            ours_time += time.perf_counter() - start
            used = features(doc)
            da, dc = check_corpus.differences(rgba, doc)
            d = np.concatenate([da, dc])
            for feature in used | {"all"}:
                ours[feature].add(da, dc)
            summary = report.summary.decode("utf-8", "replace")
            if summary.startswith("exact"):
                exact_called += 1
                exact_held += bool(d.size == 0 or (d <= 2).all())
            pt = "–"
            if args.psd_tools:
                try:
                    start = time.perf_counter()
                    with warnings.catch_warnings():
                        warnings.simplefilter("ignore")
                        other = check_corpus.psdtools_composite(path)
                    theirs_time += time.perf_counter() - start
                    pa, pc = check_corpus.differences(other, doc)
                    for feature in used | {"all"}:
                        theirs[feature].add(pa, pc)
                    p = np.concatenate([pa, pc])
                    pt = "%.3f %% | %d" % (100 * float((p <= 1).mean()) if p.size else 100.0,
                                          int(p.max()) if p.size else 0)
                except Exception as error:
                    pt = "failed (%s) | –" % type(error).__name__
            else:
                pt = "– | –"
            lines.append("| %s | %s | %.3f %% | %d | %s | %s |" % (
                name, ", ".join(sorted(used)), 100 * float((d <= 1).mean()) if d.size else 100.0,
                int(d.max()) if d.size else 0, pt, summary.split(":")[0]))
            print(lines[-1], file=sys.stderr, flush=True)
    print("| feature | files within ±1 | values within ±1 | within ±2 | largest | psd-tools: files within ±1 |"
          " values within ±1 | within ±2 | largest |")
    print("|---|---|---|---|---|---|---|---|---|")
    for feature in ours:
        if ours[feature].files:
            print("| %s | %s | %s |" % (feature, ours[feature].cells(), theirs[feature].cells()))
    print()
    print("Documents the report calls exact: %d, of which every value is within ±2: %d." % (exact_called,
                                                                                           exact_held))
    if args.psd_tools:
        print("Time compositing: ours %.2f s, psd-tools %.2f s (%.0f×)." % (ours_time, theirs_time,
                                                                         theirs_time / max(ours_time, 1e-9)))
    print()
    print("| file | uses | within ±1 | largest | psd-tools within ±1 | largest | report |")
    print("|---|---|---|---|---|---|---|")
    for line in lines:
        print(line)
    return 0


if __name__ == "__main__":
    sys.exit(main())
