"""The Dask route of lamivex.batch: one task a document on a distributed.Client's cluster. Dask is
imported here only, when a client is given."""
import os
import time
import uuid

from ._result import Result, failure, run_one


def _run_and_tell(source, position, function, topic):
    """run_one, after telling the client through the scheduler's event log that this document has started
    on a worker: its time limit counts from then, not from when it was submitted."""
    from distributed import get_worker

    get_worker().log_event(topic, position)
    return run_one(source, function)


def run(function, items, client, timeout):
    """(position, Result) for each (position, source) of items as their tasks finish, submitted largest
    file first (the scheduler starts tasks of one submission in that order). The workers get absolute
    paths, as a relative one would be taken from each worker's own current directory; the results give
    the paths as they were given. A task running longer than timeout seconds is cancelled and its
    document fails with TimeoutError; Dask cannot stop the thread that runs it, which stays busy until
    the function returns."""
    from distributed import as_completed  # only here: Dask is optional

    paths = [os.path.abspath(source) for _, source in items]
    started = {}  # position -> time.monotonic() when its start was heard of
    topic = None
    if timeout is None:
        futures = client.map(run_one, paths, function=function, pure=False)
    else:
        topic = f"lamivex.batch-{uuid.uuid4().hex}"
        client.subscribe_topic(topic, lambda event: started.setdefault(event[1], time.monotonic()))
        futures = client.map(_run_and_tell, paths, [position for position, _ in items], function=function,
                             topic=topic, pure=False)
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
                        yield position, Result(source, "failed", None, None, "TimeoutError",
                                               f"the document took longer than {timeout:g} s: its task was cancelled",
                                               now - since)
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
