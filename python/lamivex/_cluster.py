"""The Dask route of lamivex.batch: one task a document on a distributed.Client's cluster. Dask is
imported here only, when a client is given."""
import ctypes
import os
import threading
import time
import uuid

from ._result import Result, failure, function_for, run_one


class _Overrun(BaseException):
    """Raised into a task's thread when its document overruns its time limit: not an Exception, so that
    run_one's handling of the function's own failures lets it through."""


def _overrun(source, timeout, seconds):
    return Result(source, "failed", None, None, "TimeoutError",
                  f"the document took longer than {timeout:g} s: its task was cancelled", seconds)


def _run_limited(source, position, function, topic, timeout):
    """run_one, after telling the client through the scheduler's event log that this document has started
    on a worker (its time limit counts from then, not from when it was submitted), and with a watchdog
    that raises _Overrun into this thread when the limit passes: Dask cannot stop a task's thread, and
    a hung document would keep it from every other document. Python code is interrupted at once, a call
    into C (the library's, the system's) when it returns."""
    from distributed import get_worker

    get_worker().log_event(topic, position)
    thread, lock, state = threading.get_ident(), threading.Lock(), {"done": False, "raised": False}

    def interrupt():
        with lock:
            if not state["done"]:
                state["raised"] = True
                ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(thread), ctypes.py_object(_Overrun))

    start = time.perf_counter()
    watchdog = threading.Timer(timeout, interrupt)
    watchdog.daemon = True
    watchdog.start()
    try:
        try:
            result = run_one(source, function)
        finally:
            with lock:
                state["done"] = True
                if state["raised"]:  # not raised yet: it must not be, once out of here
                    ctypes.pythonapi.PyThreadState_SetAsyncExc(ctypes.c_ulong(thread), None)
    except _Overrun:
        result = _overrun(source, timeout, time.perf_counter() - start)
    watchdog.cancel()
    return result


def run(function, items, client, timeout):
    """(position, Result) for each (position, source) of items as their tasks finish (function: one for
    all, or a list with one for each position), submitted largest file first (the scheduler starts
    tasks of one submission in that order). The workers get absolute paths, as a relative one would be
    taken from each worker's own current directory; the results give the paths as they were given. A
    task running longer than timeout seconds is cancelled and its document fails with TimeoutError (see
    _run_limited for its thread)."""
    from distributed import as_completed  # only here: Dask is optional

    paths = [os.path.abspath(source) for _, source in items]
    started = {}  # position -> time.monotonic() when its start was heard of
    topic = None
    positions = [position for position, _ in items]
    # One function for all goes to every task as it is; a list gives each task its own.
    each = ([[function_for(function, position) for position in positions]] if isinstance(function, list)
            else [])
    common = {} if each else {"function": function}
    if timeout is None:
        futures = client.map(run_one, paths, *each, **common, pure=False)
    else:
        topic = f"lamivex.batch-{uuid.uuid4().hex}"
        client.subscribe_topic(topic, lambda event: started.setdefault(event[1], time.monotonic()))
        futures = client.map(_run_limited, paths, positions, *each, **common, topic=topic, timeout=timeout,
                             pure=False)
    places = {future.key: item for future, item in zip(futures, items)}
    running = dict(zip((position for position, _ in items), futures))
    completed = as_completed(futures, with_results=True, raise_errors=False)
    del futures
    try:
        while places:
            if timeout is None:
                batch = [next(completed)]
            elif completed.has_ready():
                batch = completed.next_batch(block=False)
            else:
                batch = []
                now = time.monotonic()
                for position, since in list(started.items()):
                    future = running.get(position)
                    if future is not None and now - since >= timeout:
                        del running[position]
                        future.cancel()
                        _, source = places.pop(future.key)
                        yield position, _overrun(source, timeout, now - since)
                time.sleep(0.05)
            for future, value in batch:
                if future.key not in places:  # cancelled for its time limit, already reported
                    continue
                position, source = places.pop(future.key)
                running.pop(position, None)
                if future.status != "finished":  # raised outside run_one (its worker died, or cannot import it)
                    error = value[1] if isinstance(value, tuple) else value
                    value = failure(source, "failed", error, time.perf_counter())
                future.release()
                yield position, value._replace(path=source)
    finally:
        if topic is not None:
            client.unsubscribe_topic(topic)
        for future in running.values():
            future.cancel()
