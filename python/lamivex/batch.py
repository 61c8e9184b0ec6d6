"""Many documents at once: a function mapped over documents, each opened in the worker that runs it, on a
pool of processes on this machine or, given a Dask distributed.Client, on that cluster.

    results = lamivex.batch.map(count_layers, paths)                  # processes on this machine
    results = lamivex.batch.map(count_layers, paths, client=client)   # a Dask cluster
    results = lamivex.batch.extract(paths, "out")                     # PNG files and a manifest each
    results = lamivex.batch.thumbnail(paths, 256)                     # small pictures as arrays

Every document gives a Result, in the order given: done (with the function's value), refused (it cannot
be opened) or failed (the function raised, or its worker died), with the code and message; one bad
document never stops the others, nor raises. Dask is imported only when a client is given.
"""
import collections
import functools
import multiprocessing
import os
import pickle
import time
from typing import Any, NamedTuple, Optional

from . import _extract
from .document import open as open_document
from .errors import LamivexError


class Result(NamedTuple):
    """What became of one document. status is "done" (value is what the function returned), "refused"
    (it cannot be opened: not a document the library reads, damaged before its layers, or a path the
    system cannot open or take) or "failed" (the function raised, or the process running it died). code is the
    library's result code where it gave one (100 for a path the system cannot open), error the
    exception's class name and message its words; seconds is the time spent on the document in its
    worker (opening, the function, closing)."""
    path: Any
    status: str
    value: Any = None
    code: Optional[int] = None
    error: Optional[str] = None
    message: Optional[str] = None
    seconds: float = 0.0

    @property
    def ok(self):
        return self.status == "done"


def _failure(source, status, error, start):
    if isinstance(error, LamivexError):
        code, message = error.code, error.message
    else:
        code, message = (100 if isinstance(error, OSError) else None), str(error)
    return Result(source, status, None, code, type(error).__name__, message, time.perf_counter() - start)


def run_one(source, function):
    """Opens source, calls function with the document and closes it: the work of one document in its
    worker, as a Result. Any exception of the function is the document's failure."""
    start = time.perf_counter()
    try:
        document = open_document(source)
    except Exception as error:  # noqa: BLE001 - the library's refusal, the system's, or a path it cannot take
        return _failure(source, "refused", error, start)
    try:
        with document:
            value = function(document)
    except Exception as error:  # noqa: BLE001 - whatever one document does, the others go on
        return _failure(source, "failed", error, start)
    return Result(source, "done", value, seconds=time.perf_counter() - start)


def default_jobs():
    """The processes of the local pool: one per core this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:  # not on Linux
        return os.cpu_count() or 1


def _largest_first(items):
    """The documents in the order to start them: the largest files first, so that the last ones to finish
    are small and no worker waits long at the end for another (the order of results is kept apart)."""
    def size(item):
        try:
            return os.stat(item[1]).st_size
        except (OSError, ValueError):
            return 0
    return sorted(items, key=size, reverse=True)


def _function(functions, position):
    """The function for the document at position: one for all, or one each (extract's, whose folders
    differ)."""
    return functions[position] if isinstance(functions, list) else functions


def _serially(functions, items):
    for position, source in items:
        yield position, run_one(source, _function(functions, position))


def _outcome(future, source):
    error = future.exception()
    if error is None:
        return future.result()
    return _failure(source, "failed", error, time.perf_counter())


def _in_processes(functions, items, jobs):
    """A pool of jobs processes, at most two documents each in flight. The workers start from a clean
    server process (forkserver), not as forks of the caller, which may hold threads (a Dask client, a
    web server). A worker that dies (a crash, the kernel's out-of-memory killer) breaks the pool and
    every document it held: those run again one at a time in a new pool, and the one that breaks it
    alone fails."""
    from concurrent import futures as cf
    from concurrent.futures.process import BrokenProcessPool

    methods = multiprocessing.get_all_start_methods()
    context = multiprocessing.get_context("forkserver" if "forkserver" in methods else "spawn")
    waiting = collections.deque(_largest_first(items))
    suspects = collections.deque()
    running = {}
    executor = None
    try:
        while waiting or suspects or running:
            if executor is None:
                executor = cf.ProcessPoolExecutor(jobs, mp_context=context)
            alone = bool(suspects)
            queue = suspects if alone else waiting
            broken = False
            while queue and len(running) < (1 if alone else 2 * jobs):
                try:
                    future = executor.submit(run_one, queue[0][1], _function(functions, queue[0][0]))
                except BrokenProcessPool:  # a worker died since the last look; the document stays queued
                    broken = True
                    break
                running[future] = queue.popleft()
            done, _ = cf.wait(running, return_when=cf.FIRST_COMPLETED)
            if not broken and not any(isinstance(future.exception(), BrokenProcessPool) for future in done):
                for future in done:
                    position, source = running.pop(future)
                    yield position, _outcome(future, source)
                continue
            cf.wait(running)  # the others end with the pool, or have just finished
            for future, (position, source) in running.items():
                if not isinstance(future.exception(), BrokenProcessPool):
                    yield position, _outcome(future, source)
                elif alone:
                    yield position, Result(source, "failed", error="BrokenProcessPool",
                                           message="the worker process ended abruptly while it ran this document")
                else:
                    suspects.append((position, source))
            running.clear()
            executor.shutdown(wait=True)
            executor = None
    finally:
        if executor is not None:
            for future in running:
                future.cancel()
            executor.shutdown(wait=True)


def _on_cluster(functions, items, client):
    """One task a document on the client's cluster, submitted largest file first (the scheduler starts
    tasks of one submission in that order), results taken as they complete. The workers get absolute
    paths, as a relative one would be taken from each worker's own current directory; the results give
    the paths as they were given."""
    from distributed import as_completed  # only here: Dask is optional

    items = _largest_first(items)
    futures = client.map(run_one, [os.path.abspath(source) for _, source in items],
                         [_function(functions, position) for position, _ in items], pure=False)
    places = {future.key: item for future, item in zip(futures, items)}
    completed = as_completed(futures, with_results=True, raise_errors=False)
    del futures
    for future, value in completed:
        position, source = places.pop(future.key)
        if future.status != "finished":  # raised outside run_one (its worker died, or cannot import it), or cancelled
            error = value[1] if isinstance(value, tuple) else value
            value = _failure(source, "failed", error, time.perf_counter())
        future.release()
        yield position, value._replace(path=source)


def _runs(function, sources, jobs, client):
    """(position in sources, Result) for each document, as they finish; function is one for all, or a
    list with one for each."""
    items = list(enumerate(sources))
    for _, source in items:
        if not isinstance(source, (str, os.PathLike)):
            raise TypeError(f"documents are given by path (str or path-like), not {type(source).__name__}")
    if client is not None:
        if jobs is not None:
            raise ValueError("jobs is for the local pool: the cluster's workers decide how many run at once")
        return _on_cluster(function, items, client)
    if jobs is None:
        jobs = default_jobs()
    if isinstance(jobs, bool) or not isinstance(jobs, int) or jobs < 1:
        raise ValueError(f"jobs must be a positive int, not {jobs!r}")
    jobs = min(jobs, max(len(items), 1))
    if jobs == 1:
        return _serially(function, items)
    pickle.dumps(_function(function, 0))  # a function the workers cannot receive is the caller's mistake: say so now
    return _in_processes(function, items, jobs)


def imap_unordered(function, sources, *, jobs=None, client=None):
    """Yields a Result for each source (a path, str or path-like) as its document finishes: function(doc)
    runs with each document opened in a worker. Without client, the workers are jobs processes of this
    machine (default: one per core; jobs=1 runs in this process, one document after the other); with a
    Dask distributed.Client, the tasks run on its cluster, whose workers must see the files under the
    same paths. function must pickle: a function of a module, or functools.partial of one (Dask also
    takes lambdas)."""
    for _, result in _runs(function, sources, jobs, client):
        yield result


def map(function, sources, *, jobs=None, client=None):  # noqa: A001 - what a mapping over documents is called
    """A list of Results, one for each source in the order given (see imap_unordered). function may also
    be a list of functions, one for each source."""
    sources = list(sources)
    results = [None] * len(sources)
    for position, result in _runs(function, sources, jobs, client):
        results[position] = result
    return results


def extract_document(document, folder, crop="none", **options):
    """The work of extract() for one open document: writes its files into folder and returns it."""
    return _extract.extract(document, folder, crop, **options)


def _places(sources, root):
    """Where each document lies below the output folder, '/' between names: its file name, or below root
    its path from root."""
    places = []
    for source in sources:
        path = os.fspath(source)
        name = os.path.basename(path)
        if root is None:
            places.append(name)
            continue
        relative = os.path.relpath(os.path.dirname(os.path.abspath(path)), os.path.abspath(root))
        if relative == os.pardir or relative.startswith(os.pardir + os.sep):
            raise ValueError(f"{path} is not inside {os.fspath(root)}")
        parts = [] if relative == os.curdir else relative.split(os.sep)
        places.append("/".join(parts + [name]))
    return places


def folders_of(sources, output, root=None):
    """Where extract() writes each document's files, as the program names them: a folder inside output
    of the file's name without its extension (NAME.out when it has none), under the same subfolders as
    the document has under root when root is given; of two documents that would share a folder, the
    later keeps its extension ("a.psd" beside "a.psb"). A list of (folder, renamed)."""
    return [(os.path.normpath(os.path.join(output, folder)), renamed)
            for folder, renamed in _extract.document_folders(_places(list(sources), root))]


def folder_of(path, output, root=None):
    """The folder of one document alone (see folders_of)."""
    return folders_of([path], output, root)[0][0]


def extract(sources, output, *, root=None, crop="none", masks=False, composite_if_blank=False,
            compression="default", jobs=None, client=None):
    """Writes the merged image and every layer of each document as PNG files, with manifest.json, into a
    folder of its own inside output, as `lamivex extract` does, through the same library call, so that
    the files are the program's byte for byte (docs/outputs.md has the names and the manifest's schema):
    each file under a temporary name, renamed when complete, the manifest last. The folder is the
    document's name without its extension, under the subfolders it has below root when root is given;
    of two documents that would share a folder, the later keeps its extension (folders_of). crop
    ("none", "canvas" or "visible"), masks, composite_if_blank and compression ("fast", "default",
    "best") are the program's --crop, --masks, --composite-if-blank and --compression. Each Result's
    value is the document's folder (absolute on a cluster, where output and root are taken from this
    process's current directory, as the documents' paths are); a document whose image fails to decode
    or to be written writes the others and its manifest, and fails with the first failure's code
    (ImagesFailed)."""
    _extract.check_options(crop, compression)
    sources = list(sources)
    for source in sources:
        if not isinstance(source, (str, os.PathLike)):
            raise TypeError(f"documents are given by path (str or path-like), not {type(source).__name__}")
    if client is not None:
        output, root = os.path.abspath(output), None if root is None else os.path.abspath(root)
    options = dict(crop=crop, masks=masks, composite_if_blank=composite_if_blank, compression=compression)
    work = [functools.partial(extract_document, folder=folder, **options)
            for folder, _ in folders_of(sources, os.fspath(output), root)]
    return map(work, sources, jobs=jobs, client=client)


def _box(size):
    box = (size, size) if isinstance(size, int) else tuple(size) if isinstance(size, (tuple, list)) else ()
    if len(box) != 2 or not all(isinstance(side, int) and not isinstance(side, bool) and side > 0 for side in box):
        raise ValueError(f"size must be a positive int or (width, height), not {size!r}")
    return box


def thumbnail_of(document, size=256):
    """The document's picture scaled to fit in size (an int for a square, or (width, height)), its
    proportions kept and never enlarged, as a (height, width, 4) uint8 RGBA array: the stored merged
    image, or the composite where the stored one is a blank placeholder (has_preview() False). Scaled
    by PIL's Lanczos filter on premultiplied colour, so transparent pixels lend no colour."""
    import numpy as np
    from PIL import Image

    box = _box(size)
    pixels = document.numpy() if document.has_preview() else document.composite().numpy()
    picture = Image.fromarray(pixels, "RGBA")
    picture.thumbnail(box, getattr(Image, "Resampling", Image).LANCZOS)
    return np.asarray(picture)


def thumbnail(sources, size=256, *, jobs=None, client=None):
    """thumbnail_of() of each document: Results whose values are the arrays. A size that is not one raises
    ValueError before any document is read."""
    _box(size)
    return map(functools.partial(thumbnail_of, size=size), sources, jobs=jobs, client=client)
