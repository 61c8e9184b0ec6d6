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
import functools
import numbers
import os
import pickle

from . import _cluster, _extract, _pool
from ._pool import PoolError
from ._result import Result, function_for, run_one

__all__ = ["PoolError", "Result", "default_jobs", "extract", "extract_document", "folder_of", "folders_of",
           "imap_unordered", "map", "run_one", "thumbnail", "thumbnail_of"]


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


def _serially(functions, items):
    for position, source in items:
        yield position, run_one(source, function_for(functions, position))


def _runs(function, sources, jobs, client, timeout):
    """(position in sources, Result) for each document, as they finish; function is one for all, or a
    list with one for each."""
    items = list(enumerate(sources))
    for _, source in items:
        if not isinstance(source, (str, os.PathLike)):
            raise TypeError(f"documents are given by path (str or path-like), not {type(source).__name__}")
    if isinstance(function, list) and len(function) != len(items):
        raise ValueError(f"{len(function)} functions for {len(items)} documents")
    if timeout is not None and (isinstance(timeout, bool) or not isinstance(timeout, numbers.Real) or not timeout > 0):
        raise ValueError(f"timeout must be a positive number of seconds or None, not {timeout!r}")
    if client is not None:
        if jobs is not None:
            raise ValueError("jobs is for the local pool: the cluster's workers decide how many run at once")
        return _cluster.run(function, _largest_first(items), client, timeout)
    if jobs is None:
        jobs = default_jobs()
    if isinstance(jobs, bool) or not isinstance(jobs, int) or jobs < 1:
        raise ValueError(f"jobs must be a positive int, not {jobs!r}")
    jobs = min(jobs, max(len(items), 1))
    if jobs == 1 and timeout is None:
        return _serially(function, items)
    # A document that overruns its time limit is stopped with the process running it: with a limit, even
    # one job runs in a worker process, as a hung call in this process could not be stopped.
    _pool.refuse_inside_a_starting_worker()
    pickle.dumps(function)  # a function the workers cannot receive is the caller's mistake: say so now
    return _pool.run(function, _largest_first(items), jobs, timeout)


def imap_unordered(function, sources, *, jobs=None, client=None, timeout=None):
    """Yields a Result for each source (a path, str or path-like) as its document finishes: function(doc)
    runs with each document opened in a worker. Without client, the workers are jobs processes of this
    machine (default: one per core; jobs=1 runs in this process, one document after the other); with a
    Dask distributed.Client, the tasks run on its cluster, whose workers must see the files under the
    same paths. function must pickle: a function of a module, or functools.partial of one (Dask also
    takes lambdas). timeout (seconds, None for no limit) is each document's time limit: a document that
    runs longer fails with error "TimeoutError" and the others go on; its worker process is ended and
    replaced (with jobs=1 too, the documents then run in one worker process), or on a cluster its task
    is cancelled. PoolError is raised when the local pool's worker processes cannot run at all (see
    lamivex.batch.PoolError)."""
    for _, result in _runs(function, sources, jobs, client, timeout):
        yield result


def map(function, sources, *, jobs=None, client=None, timeout=None):  # noqa: A001 - what a mapping over documents is called
    """A list of Results, one for each source in the order given (see imap_unordered). function may also
    be a list of functions, one for each source."""
    sources = list(sources)
    results = [None] * len(sources)
    for position, result in _runs(function, sources, jobs, client, timeout):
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
            compression="default", jobs=None, client=None, timeout=None):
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
    return map(work, sources, jobs=jobs, client=client, timeout=timeout)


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


def thumbnail(sources, size=256, *, jobs=None, client=None, timeout=None):
    """thumbnail_of() of each document: Results whose values are the arrays. A size that is not one raises
    ValueError before any document is read."""
    _box(size)
    return map(functools.partial(thumbnail_of, size=size), sources, jobs=jobs, client=client, timeout=timeout)
