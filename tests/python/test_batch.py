"""lamivex.batch: the same results and the same files in this process, on a local pool of processes and on
a Dask LocalCluster of two worker processes; every document's failure comes back as its result; extract
writes what `lamivex extract` writes; thumbnail takes the composite where the stored image is blank. The
documents are small ones written with tiny_psd, with copies of a few files of $LAMIVEX_CORPUS (a damaged
one and a refused one among them) when it is set."""
import functools
import json
import logging
import os
import shutil
import subprocess
import sys
import time

import numpy as np
import pytest
from PIL import Image

import lamivex
import tiny_psd
import tree_documents
from lamivex import batch
from test_errors import W, H, corrupt_rle_layer, layer

GROUPS_SIZE = (tree_documents.W, tree_documents.H)

CORPUS = os.environ.get("LAMIVEX_CORPUS")
HAVE_CORPUS = bool(CORPUS) and os.path.isdir(CORPUS)
# name in the folder -> (corpus file, bytes of it kept: None for all)
CORPUS_COPIES = {
    "masks.psd": ("psdtools__masks.psd", None),
    "note.psd": ("psdtools__note.psd", None),  # a blank stored merged image
    "pass-through.psd": ("agpsd__read_pass-through.psd", None),  # also blank
    "masks-cut.psd": ("psdtools__masks.psd", 0.9),  # opens; the merged image is cut short
    "groups-cut.psd": ("psdtools__hidden-groups.psd", 0.5),  # refused: ends inside the image resources
}

# name -> (status, code, error) each route must give for it with extract
EXPECTED = {
    "groups.psd": ("done", None, None),
    "blank.psd": ("done", None, None),
    "broken.psd": ("failed", 310, "ImagesFailed"),
    "letter.psd": ("refused", 312, "NotPSDError"),
    "missing.psd": ("refused", 100, "FileNotFoundError"),
}
if HAVE_CORPUS:
    EXPECTED.update({"masks.psd": ("done", None, None), "note.psd": ("done", None, None),
                     "pass-through.psd": ("done", None, None),
                     "masks-cut.psd": ("failed", 310, "ImagesFailed"),
                     "groups-cut.psd": ("refused", 303, "OutOfFileError")})

# Those whose stored merged image is blank.
BLANKS = {"blank.psd", "note.psd", "pass-through.psd"} if HAVE_CORPUS else {"blank.psd"}


@pytest.fixture(scope="module")
def documents(tmp_path_factory):
    """A folder of documents; returns their paths in EXPECTED's order ("missing.psd" is not there)."""
    folder = tmp_path_factory.mktemp("documents")
    merged = [tiny_psd.ramp(W, H, k) for k in range(3)]
    (folder / "groups.psd").write_bytes(tree_documents.groups_document())
    (folder / "blank.psd").write_bytes(tree_documents.groups_document(blank_merged=True))
    (folder / "broken.psd").write_bytes(tiny_psd.document(W, H, [layer(), corrupt_rle_layer()], merged))
    (folder / "letter.psd").write_bytes(b"Dear diary,\n" * 8)
    if HAVE_CORPUS:
        for name, (source, share) in CORPUS_COPIES.items():
            data = open(os.path.join(CORPUS, source), "rb").read()
            (folder / name).write_bytes(data if share is None else data[:int(len(data) * share)])
    return [str(folder / name) for name in EXPECTED]


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                                  silence_logs=logging.ERROR) as cluster, distributed.Client(cluster) as client:
        yield client


ROUTES = ["serial", "pool", "cluster"]


def route(name, request):
    """The keywords that choose a route: this process, two local processes, or the cluster."""
    return {"serial": {"jobs": 1}, "pool": {"jobs": 2}, "cluster": {"client": request.getfixturevalue("client")}}[name]


def folder_contents(folder):
    """Every file under folder by its relative path, as bytes."""
    found = {}
    for directory, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(directory, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, folder)] = f.read()
    return found


def outcome(result, output=None):
    """A result without its time, and with extract's folder relative to output."""
    value = os.path.relpath(result.value, output) if output is not None and result.ok else result.value
    return result._replace(seconds=None, value=value)


def count_layers(doc):
    return len(doc.layers)


def fail_on_blank(doc):
    if not doc.has_preview():
        raise RuntimeError(f"blank merged image in {os.path.basename(doc.path)}")
    return doc.size


def end_the_process_on_blank(doc):
    if not doc.has_preview():
        os._exit(3)
    return doc.size


@pytest.fixture(scope="module")
def serial_extract(documents, tmp_path_factory):
    output = tmp_path_factory.mktemp("serial")
    return batch.extract(documents, str(output), jobs=1), output


# With a time limit, each document's own function (its folder) goes through the routes that enforce it:
# one worker process for jobs=1, a watched task on the cluster.
@pytest.mark.parametrize("name,timeout", [("pool", None), ("cluster", None), ("serial", 600), ("cluster", 600)])
def test_extract_writes_the_serial_runs_files_and_results(name, timeout, request, documents, serial_extract,
                                                           tmp_path):
    serial_results, serial_output = serial_extract
    results = batch.extract(documents, str(tmp_path), timeout=timeout, **route(name, request))
    assert [outcome(r, tmp_path) for r in results] == [outcome(r, serial_output) for r in serial_results]
    expected = folder_contents(serial_output)
    assert folder_contents(tmp_path) == expected
    # What was written: a folder for each document that opened, and only those.
    folders = {path.split(os.sep)[0] for path in expected}
    assert folders == {os.path.splitext(n)[0] for n, (status, _, _) in EXPECTED.items() if status != "refused"}
    assert not any(".tmp-" in path for path in expected)


def test_relative_paths_on_a_cluster_are_this_processs(documents, client, tmp_path, monkeypatch):
    # The workers' current directory is not this one.
    monkeypatch.chdir(os.path.dirname(documents[0]))
    names = [os.path.basename(p) for p in documents[:2]]
    [groups, blank] = batch.extract(names, os.path.relpath(tmp_path), client=client)
    assert (groups.path, blank.path) == tuple(names) and groups.ok and blank.ok
    assert groups.value == str(tmp_path / "groups") and (tmp_path / "blank" / "manifest.json").exists()
    assert [r.value for r in batch.map(count_layers, names, client=client)] == [len(tree_documents.GROUPS_TREE)] * 2


def test_each_documents_outcome(documents, serial_extract):
    results, output = serial_extract
    assert [r.path for r in results] == documents
    assert {os.path.basename(r.path): (r.status, r.code, r.error) for r in results} == EXPECTED
    for result in results:
        assert result.ok == (result.status == "done") and result.seconds > 0
        if result.ok:
            assert result.value == os.path.join(str(output), os.path.splitext(os.path.basename(result.path))[0])
            assert result.message is None
        else:
            assert result.value is None and result.message
    broken = results[list(EXPECTED).index("broken.psd")]
    assert broken.message == 'layer 1 "Broken": corrupt run-length data'
    # The image that failed is left out; the others and the manifest are there.
    manifest = json.loads((output / "broken" / "manifest.json").read_text())
    assert [entry["file"] for entry in manifest["files"]] == ["merged.png", "layer-000-Layer.png"]
    assert sorted(os.listdir(output / "broken")) == ["layer-000-Layer.png", "manifest.json", "merged.png"]


@pytest.mark.parametrize("name", ROUTES)
def test_a_functions_failures_are_its_documents_results(name, request, documents):
    results = batch.map(fail_on_blank, documents, **route(name, request))
    by_name = {os.path.basename(r.path): r for r in results}
    for blank in BLANKS:
        assert outcome(by_name[blank]) == batch.Result(by_name[blank].path, "failed", None, None, "RuntimeError",
                                                       f"blank merged image in {blank}", None)
    assert by_name["groups.psd"].value == GROUPS_SIZE and by_name["groups.psd"].ok
    # A document that cannot be opened is refused before the function runs; one whose image cannot be
    # decoded is opened, and the function decides.
    assert by_name["letter.psd"].status == "refused" and by_name["broken.psd"].value == (W, H)
    counted = batch.map(count_layers, documents, **route(name, request))
    assert counted[0].value == len(tree_documents.GROUPS_TREE)
    unordered = sorted(batch.imap_unordered(count_layers, documents, **route(name, request)), key=lambda r: r.path)
    assert [outcome(r) for r in unordered] == sorted((outcome(r) for r in counted), key=lambda r: r.path)


def test_a_worker_process_that_ends_fails_its_document_alone(documents):
    results = batch.map(end_the_process_on_blank, documents, jobs=2)
    failed = {os.path.basename(r.path) for r in results if r.error == "WorkerDied"}
    assert failed == BLANKS
    assert all(r.status == "failed" and r.message == "the worker process ended (exit status 3) while it ran this "
               "document" for r in results if r.error == "WorkerDied")
    assert {os.path.basename(r.path): r.status for r in results if r.error != "WorkerDied"} == \
        {name: "done" if status == "failed" else status for name, (status, _, _) in EXPECTED.items()
         if name not in failed}


def hang_on_blank(release, doc):
    """Hangs on a blank document until the file release exists (a hung NFS read, a user function that
    never returns), so that the test can let a cluster's thread go."""
    if not doc.has_preview():
        while not os.path.exists(release):
            time.sleep(0.05)
    return len(doc.layers)


@pytest.mark.parametrize("name", ROUTES)
def test_a_document_past_its_time_limit_fails_alone(name, request, documents, tmp_path):
    release = str(tmp_path / "release")
    hang = functools.partial(hang_on_blank, release)
    try:
        started = time.monotonic()
        results = list(batch.imap_unordered(hang, documents, timeout=3, **route(name, request)))
        elapsed = time.monotonic() - started
    finally:
        open(release, "w").close()
    by_name = {os.path.basename(r.path): r for r in results}
    assert sorted(by_name) == sorted(EXPECTED)
    for blank in BLANKS:
        late = by_name[blank]
        assert (late.status, late.code, late.error) == ("failed", None, "TimeoutError")
        stopped = "its task was cancelled" if name == "cluster" else "its worker process was stopped"
        assert late.message == f"the document took longer than 3 s: {stopped}" and late.seconds >= 3
    for other in set(EXPECTED) - BLANKS:
        assert by_name[other].status == ("refused" if EXPECTED[other][0] == "refused" else "done"), other
    # The hung documents were given up once their limit passed, not when they ended.
    assert elapsed < 25
    if name == "cluster":
        # Dask cannot stop a task's thread: the limit interrupts it, or three hung documents would hold
        # the cluster's two threads and the fourth document would never run.
        blank, groups = documents[1], documents[0]
        os.remove(release)
        try:
            results = batch.map(hang, [blank] * 3 + [groups], timeout=2, **route(name, request))
        finally:
            open(release, "w").close()
        assert [r.error for r in results] == ["TimeoutError"] * 3 + [None]
    # With jobs=1 and a limit, the documents run in a worker process: this one never hung.
    if name == "pool":
        assert [r.status for r in batch.map(count_layers, documents[:2], jobs=2, timeout=30)] == ["done", "done"]


UNGUARDED_SCRIPT = """
import sys
import lamivex

results = lamivex.batch.map(len, sys.argv[1:], jobs=2)
print("mapped", len(results))
"""


def test_a_pool_that_cannot_start_its_workers_fails_once_and_says_why(documents, tmp_path):
    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["LAMIVEX_SOURCE_DIR"], "python"))
    script = tmp_path / "unguarded.py"
    script.write_text(UNGUARDED_SCRIPT)
    # Every worker imports the script again, whose top level calls the batch again.
    run = subprocess.run([sys.executable, str(script)] + documents, capture_output=True, text=True, env=env,
                         timeout=120)
    assert run.returncode == 1 and "mapped" not in run.stdout
    last = run.stderr.strip().splitlines()[-1]
    assert last.startswith("lamivex.batch.PoolError: the local pool's worker processes cannot run documents: "
                           "3 in a row ended before they were ready (exit status 1;")
    assert f"lamivex.batch is called at the top level of {script} (line 5)" in last
    assert last.endswith('put that call under `if __name__ == "__main__":`')
    # Each worker says why in its own words, once: the parent's error and one per worker started.
    assert run.stderr.count("Traceback") == 4
    assert run.stderr.count("lamivex.batch.PoolError: lamivex.batch was called while a worker process was starting") == 3
    # Guarded, the same work runs.
    script.write_text("if __name__ == '__main__':\n" + "".join("    " + line + "\n" for line in
                                                                 UNGUARDED_SCRIPT.strip().splitlines()))
    run = subprocess.run([sys.executable, str(script)] + documents, capture_output=True, text=True, env=env,
                         timeout=120)
    assert run.returncode == 0 and run.stdout == f"mapped {len(documents)}\n", run.stderr
    # A function the workers cannot find (defined in a script given with -c, which they cannot import).
    source = "import sys, lamivex\ndef count(doc): return 1\nlamivex.batch.map(count, sys.argv[1:], jobs=2)"
    run = subprocess.run([sys.executable, "-c", source] + documents, capture_output=True, text=True, env=env,
                         timeout=120)
    assert run.returncode == 1 and run.stderr.count("lamivex.batch.PoolError") == 1
    assert "lamivex.batch.PoolError: the local pool's worker processes cannot run documents: they cannot load the function:" \
        in run.stderr and "AttributeError: Can't get attribute 'count'" in run.stderr


@pytest.mark.skipif(not os.environ.get("LAMIVEX_CLI"), reason="the lamivex program is not built")
def test_extract_writes_what_the_program_writes(documents, serial_extract, tmp_path):
    # One library call writes both: the folders are the same, byte for byte.
    results, output = serial_extract
    run = subprocess.run([os.environ["LAMIVEX_CLI"], "extract", "-q", "-o", str(tmp_path)] + documents,
                         capture_output=True, text=True)
    assert run.returncode == 1, run.stderr  # documents refused
    assert folder_contents(tmp_path) == folder_contents(output)
    reports = run.stderr.splitlines()
    for result in results:
        if result.code == 100:  # the system's words here (FileNotFoundError), the library's there
            assert any(line.startswith(result.path + ": ") and line.endswith("(code 100)") for line in reports)
        elif result.status != "done":
            assert f"{result.path}: {result.message} (code {result.code})" in reports


@pytest.mark.skipif(not os.environ.get("LAMIVEX_CLI"), reason="the lamivex program is not built")
def test_extract_options_and_names_shared_with_the_program(documents, tmp_path):
    # The program's options, and documents that would share a folder: the later keeps its extension.
    twins = tmp_path / "twins"
    twins.mkdir()
    for name in ("groups.psd", "groups.psb", "GROUPS.psd"):
        shutil.copy(documents[0], twins / name)
    sources = documents[:3] + sorted(str(path) for path in twins.iterdir())
    run = subprocess.run([os.environ["LAMIVEX_CLI"], "extract", "-q", "--masks", "--composite-if-blank", "--crop",
                          "visible", "--compression", "best", "-o", str(tmp_path / "cli")] + sources,
                         capture_output=True, text=True)
    assert run.returncode == 4, run.stderr  # broken.psd
    results = batch.extract(sources, str(tmp_path / "batch"), masks=True, composite_if_blank=True, crop="visible",
                            compression="best", jobs=1)
    assert folder_contents(tmp_path / "cli") == folder_contents(tmp_path / "batch")
    assert [os.path.basename(r.value) for r in results if r.ok] == \
        ["groups", "blank", "GROUPS.psd", "groups.psb", "groups.psd-2"]
    assert [renamed for _, renamed in batch.folders_of(sources, "out")] == [False, False, False, True, True, True]


@pytest.mark.parametrize("crop", ["canvas", "visible"])
def test_extract_crops_as_the_program_does(documents, crop, tmp_path):
    groups = documents[0]
    [result] = batch.extract([groups], str(tmp_path / "batch"), crop=crop, jobs=1)
    manifest = json.loads(open(os.path.join(result.value, "manifest.json"), encoding="utf-8").read())
    assert manifest["crop"] == crop
    with lamivex.open(groups) as doc:
        for entry in manifest["files"]:
            pixels = doc.merged(crop) if entry["layer"] is None else doc.layers[entry["layer"]].pixels(crop)
            assert tuple(entry["bounds"].values()) == tuple(pixels.rect)
            with Image.open(os.path.join(result.value, entry["file"])) as written:
                assert np.array_equal(np.asarray(written.convert("RGBA")), pixels.array)
    if os.environ.get("LAMIVEX_CLI"):
        run = subprocess.run([os.environ["LAMIVEX_CLI"], "extract", "-q", "--crop", crop, "-o", str(tmp_path / "cli"),
                              groups], capture_output=True, text=True)
        assert run.returncode == 0, run.stderr
        assert (tmp_path / "cli" / "manifest.json").read_bytes() == \
            open(os.path.join(result.value, "manifest.json"), "rb").read()


@pytest.mark.parametrize("name", ROUTES)
def test_thumbnails(name, request, documents):
    results = batch.thumbnail(documents, 12, **route(name, request))
    by_name = {os.path.basename(r.path): r for r in results}
    # broken.psd's merged image is whole (its broken layer is not read); masks-cut.psd's is cut short.
    assert {n: r.status for n, r in by_name.items()} == \
        {n: "done" if n == "broken.psd" else status for n, (status, _, _) in EXPECTED.items()}
    assert by_name["groups.psd"].value.shape == (8, 12, 4) and by_name["groups.psd"].value.dtype == np.uint8
    # Never enlarged: a box as large as the canvas gives the picture itself.
    [groups, blank] = batch.thumbnail(documents[:2], (GROUPS_SIZE[0], GROUPS_SIZE[1] + 5), **route(name, request))
    with lamivex.open(documents[0]) as doc:
        assert np.array_equal(groups.value, doc.numpy())
    with lamivex.open(documents[1]) as doc:
        # The stored image is blank: the composite is drawn instead.
        assert not doc.has_preview() and np.array_equal(blank.value, doc.composite().numpy())
        assert not np.array_equal(blank.value, doc.numpy())
    if HAVE_CORPUS:
        assert by_name["masks-cut.psd"][1:5] == ("failed", None, 310, "CorruptRLEError")
        assert by_name["note.psd"].value.shape == (12, 12, 4)


def test_wrong_arguments(documents, tmp_path):
    with pytest.raises(TypeError, match="by path"):
        batch.map(count_layers, [b"8BPS"], jobs=1)
    with pytest.raises(ValueError, match="positive"):
        batch.map(count_layers, documents, jobs=0)
    with pytest.raises(ValueError, match="crop"):
        batch.extract(documents, str(tmp_path), crop="all")
    with pytest.raises(ValueError, match="jobs is for the local pool"):
        batch.map(count_layers, documents, jobs=2, client=object())
    for timeout in (0, -1, "5", True):
        with pytest.raises(ValueError, match="timeout"):
            batch.map(count_layers, documents, jobs=1, timeout=timeout)
    for size in (0, (12, 0), (12, 8, 1), 12.5, True):
        with pytest.raises(ValueError, match="size"):
            batch.thumbnail(documents, size, jobs=1)
    with pytest.raises(ValueError, match="compression"):
        batch.extract(documents, str(tmp_path), compression="smallest")
    with pytest.raises(ValueError, match="is not inside"):
        batch.extract(documents, str(tmp_path), root=str(tmp_path))
    assert not any(tmp_path.iterdir())
    other = tmp_path / "other"
    other.mkdir()
    shutil.copy(documents[0], other / "groups.psd")
    # A path the system cannot take is that document's refusal, not the batch's exception.
    [good, bad] = batch.map(count_layers, [documents[0], "bad\0name.psd"], jobs=1)
    assert good.ok and (bad.status, bad.code, bad.error) == ("refused", None, "ValueError")
    # With root, the subfolders keep them apart.
    results = batch.extract([documents[0], str(other / "groups.psd")], str(tmp_path / "out"),
                            root=str(tmp_path.parent), jobs=1)
    assert all(r.ok for r in results) and results[0].value != results[1].value


def test_dask_and_pil_are_imported_only_when_used(documents):
    script = ("import sys, lamivex; lamivex.batch.map(len, sys.argv[1:], jobs=1); "
              "print(sorted(m for m in ('dask', 'distributed', 'PIL') if m in sys.modules))")
    env = dict(os.environ, PYTHONPATH=os.path.join(os.environ["LAMIVEX_SOURCE_DIR"], "python"))
    run = subprocess.run([sys.executable, "-c", script] + documents[:2], capture_output=True, text=True, env=env)
    assert run.returncode == 0, run.stderr
    assert run.stdout.split() == ["[]"]
