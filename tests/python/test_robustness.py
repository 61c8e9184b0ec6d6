"""Damaged documents never crash the interpreter: truncations and byte mutations of the sample, of an
ImageMagick and a psd-tools document, of a tree document and of a small hand-made one are opened (from
the file and from memory), described, and decoded with every crop, with and without the mask, masks
too, in a child interpreter, which must end normally with only LamivexError raised."""
import os
import random
import subprocess
import sys

import lamivex
import lamivex.batch
import pytest

import documents
import robustness_test
import tiny_psd
import tree_documents

CHILD = r"""
import os, sys
import lamivex
opened = refused = failed_images = 0
for name in sorted(os.listdir(sys.argv[1])):
    print(name, flush=True)  # the last name printed is the culprit of a crash
    path = os.path.join(sys.argv[1], name)
    with open(path, "rb") as f:
        data = f.read()
    for source in (path, data):  # from the file, and from memory
        try:
            doc = lamivex.open(source)
        except lamivex.LamivexError:
            refused += 1
            continue
        opened += 1
        with doc:
            images = [doc.merged] + [layer.pixels for layer in doc.layers]
            for image in images:
                for crop, order in ((None, "RGBA"), ("canvas", "BGRA"), ("visible", "RGBA")):
                    try:
                        pixels, rect = image(crop=crop, order=order)
                        assert pixels.shape[2] == 4 and pixels.shape[:2] == (rect[3] - rect[1], rect[2] - rect[0])
                    except lamivex.LamivexError:
                        failed_images += 1
            for layer in doc.descendants():
                try:
                    layer.numpy(apply_mask=False)
                    if layer.mask is not None:
                        layer.mask.numpy()
                except lamivex.LamivexError:
                    failed_images += 1
print(f"opened {opened}, refused {refused}, images failing to decode {failed_images}")
"""


def test_damaged_documents_raise_and_never_crash(tmp_path):
    rng = random.Random(20261213)
    with open(os.environ["LAMIVEX_SAMPLE"], "rb") as f:
        bases = {"sample": f.read(), "small": robustness_test.small_document(),
                 "tree": tree_documents.groups_document()}
    for case in ("imagemagick-rle", "psd-tools"):
        with open(documents.CASES[case](str(tmp_path)), "rb") as f:
            bases[case] = f.read()
    damaged_dir = tmp_path / "damaged"
    damaged_dir.mkdir()
    for base, data in bases.items():
        for label, damaged in robustness_test.damaged_versions(data, rng, 150):
            (damaged_dir / f"{base}-{label}.psd").write_bytes(damaged)

    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["LAMIVEX_SOURCE_DIR"], "python"))
    child = subprocess.run([sys.executable, "-c", CHILD, str(damaged_dir)], capture_output=True, text=True,
                           env=env, timeout=600)
    lines = child.stdout.splitlines()
    assert child.returncode == 0, f"status {child.returncode} at {lines[-1:]}: {child.stderr[-2000:]}"
    summary = lines[-1]
    print(summary)
    # Both outcomes must occur, or the mutations did not reach the code that judges them.
    opened, refused, failing = (int(part.split()[-1]) for part in summary.split(", "))
    assert opened and refused and failing


SHRINKING = r"""
import os, sys
import lamivex
path = sys.argv[1]
with lamivex.open(path) as doc:
    layer = doc.layers[0]
    layer.numpy()
    os.truncate(path, 600)
    for name, read in (("layer", layer.numpy), ("merged", lambda: doc.merged()), ("composite", doc.composite)):
        try:
            read()
            print(name, "read")
        except lamivex.OutOfFileError as e:
            print(name, e.code, e.message)
"""


def test_a_file_that_shrinks_under_an_open_document_raises_303(tmp_path):
    # Another program cutting the file (or saving over it in place) once it is open: every read after
    # raises OutOfFileError, where the interpreter used to die of SIGBUS. Run in a child interpreter.
    w, h = 96, 96
    layers = [tiny_psd.Layer((0, 0, w, h), b"big", [(c, tiny_psd.raw_channel(tiny_psd.ramp(w, h, c)))
                                                   for c in (-1, 0, 1, 2)])]
    path = tmp_path / "shrinking.psd"
    path.write_bytes(tiny_psd.document(w, h, layers, [tiny_psd.ramp(w, h, k) for k in range(3)]))
    size = path.stat().st_size
    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["LAMIVEX_SOURCE_DIR"], "python"))
    child = subprocess.run([sys.executable, "-c", SHRINKING, str(path)], capture_output=True, text=True,
                           env=env, timeout=120)
    assert child.returncode == 0, f"status {child.returncode}: {child.stderr[-2000:]}"
    changed = f"the file changed while it was read: shrinking.psd was {size} bytes when opened and is 600 bytes now"
    assert child.stdout.splitlines() == [
        f'layer 303 layer 0 "big": {changed}',
        f"merged 303 the merged image: {changed}",
        f"composite 303 the composite: {changed}",
    ]


def test_a_folder_another_writer_holds_raises_folder_busy(sample, tmp_path):
    # The lock is the system's lock of the folder's .lamivex-lock, whoever holds it: here this test.
    import fcntl
    folder = tmp_path / "out"
    lamivex.batch.extract_document(lamivex.open(sample), str(folder))
    with open(folder / ".lamivex-lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        before = sorted(os.listdir(folder))
        with lamivex.open(sample) as doc, pytest.raises(lamivex.FolderBusyError) as raised:
            lamivex.batch.extract_document(doc, str(folder))
        assert raised.value.code == 403 and "another extraction is writing into the folder" in str(raised.value)
        assert sorted(os.listdir(folder)) == before  # the manifest of the earlier run stays
    with lamivex.open(sample) as doc:
        lamivex.batch.extract_document(doc, str(folder))  # given up: free again
    assert ".lamivex-lock" not in os.listdir(folder)
