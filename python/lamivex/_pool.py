"""The local pool of lamivex.batch: worker processes of this machine, each running one document at a time,
so that a worker that dies or overruns its time limit costs its own document alone, and is replaced.

multiprocessing's and concurrent.futures' pools cannot do this: they cannot stop one worker, and a worker
that dies breaks the whole pool and every document it held. Here each worker is a process with a pipe of
its own: it loads the function, says it is ready, then takes one document after another and sends each
Result back. The parent waits on the pipes and the processes together, with the nearest time limit as
its timeout."""
import ast
import multiprocessing
import os
import pickle
import signal
import sys
import time
import traceback
from multiprocessing import connection as mpc

from ._result import Result, function_for, run_one


class PoolError(RuntimeError):
    """The local pool cannot run documents at all: its worker processes end before they are ready, or
    cannot load the function. The message says why, as far as this process can tell."""
    __module__ = "lamivex.batch"  # where callers find it


def start_method():
    """The workers start from a clean server process (forkserver) where there is one, else as new
    interpreters (spawn): never as forks of the caller, which may hold threads (a Dask client, a web
    server) whose locks a fork would copy held."""
    return "forkserver" if "forkserver" in multiprocessing.get_all_start_methods() else "spawn"


def refuse_inside_a_starting_worker():
    """A worker process imports the caller's main module again before it runs anything (forkserver and
    spawn do); a script that calls lamivex.batch at its top level would start a pool from inside each of
    its own workers. Say so, in the worker, instead of multiprocessing's generic complaint."""
    if getattr(multiprocessing.current_process(), "_inheriting", False):
        raise PoolError("lamivex.batch was called while a worker process was starting: each worker imports the "
                        "main script again, so the script must call lamivex.batch under "
                        "`if __name__ == \"__main__\":`")


def _worker(channel, function_bytes):
    """A worker's life: the function loaded, ready (or why it cannot load the function), then
    (position, source) after (position, source) until None or the end of the pipe. Loading the function
    may import the caller's modules, which the first document's time limit should not pay for."""
    # A Ctrl+C in the terminal reaches every process of its group: the parent decides what stops.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    try:
        function = pickle.loads(function_bytes)
    except BaseException:  # noqa: BLE001 - whatever stops the load is the pool's failure, reported as such
        channel.send(("cannot-load", traceback.format_exc(limit=-3).rstrip()))
        return
    channel.send(("ready", os.getpid()))
    while True:
        try:
            task = channel.recv()
        except EOFError:
            return
        if task is None:
            return
        position, source = task
        result = run_one(source, function_for(function, position))
        try:
            channel.send((position, result))
        except Exception as error:  # noqa: BLE001 - a value that does not pickle is the document's failure
            channel.send((position, Result(source, "failed", None, None, type(error).__name__,
                                           f"the function's value cannot be sent back: {error}", result.seconds)))


def _exit_words(exitcode):
    if exitcode is None:
        return "still running"
    if exitcode < 0:
        try:
            return f"killed by signal {-exitcode} ({signal.Signals(-exitcode).name})"
        except ValueError:
            return f"killed by signal {-exitcode}"
    return f"exit status {exitcode}"


def _unguarded_call_line():
    """The line of the main script, run as a script, from whose top level (outside any
    `if __name__ == "__main__":`) this call comes; None when it comes from elsewhere or the script's text
    cannot be read."""
    main = sys.modules.get("__main__")
    path = getattr(main, "__file__", None)
    frame = sys._getframe(1)
    while frame is not None and not (frame.f_code.co_name == "<module>" and frame.f_globals is vars(main)):
        frame = frame.f_back
    if frame is None or path is None:
        return None
    try:
        with open(path, "rb") as f:
            tree = ast.parse(f.read())
    except (OSError, SyntaxError, ValueError):
        return None
    line = frame.f_lineno
    for statement in tree.body:
        if statement.lineno <= line <= (statement.end_lineno or statement.lineno):
            guarded = isinstance(statement, ast.If) and "__main__" in ast.unparse(statement.test) \
                and "__name__" in ast.unparse(statement.test)
            return None if guarded else (path, line)
    return None


def _receive(channel):
    """The next message, or None at the end of the pipe."""
    try:
        return channel.recv() if channel.poll() else None
    except (EOFError, OSError):
        return None


class _Worker:
    def __init__(self, context, function_bytes):
        self.channel, child = context.Pipe()
        self.process = context.Process(target=_worker, args=(child, function_bytes), daemon=True,
                                       name="lamivex.batch worker")
        self.ready = False
        self.task = None  # (position, source, when it started)
        try:
            self.process.start()
        finally:
            child.close()

    def stop(self, now=False):
        if self.process.is_alive():
            if now or self.task is not None:
                self.process.kill()
            else:
                try:
                    self.channel.send(None)
                except OSError:
                    self.process.kill()
        self.process.join(None if now or self.task is not None else 2)
        if self.process.is_alive():
            self.process.kill()
            self.process.join()
        self.channel.close()


def run(function, items, jobs, timeout):
    """(position, Result) for each (position, source) of items, as they finish, on jobs worker processes;
    function is one for all, or a list with one for each position (each worker loads the list once).
    A document that runs longer than timeout seconds (None: no limit) fails with TimeoutError and its
    worker is ended and replaced; so is a worker that dies on a document, which fails alone. Workers that
    end before they are ready, jobs + 1 in a row, raise PoolError: nothing could run."""
    function_bytes = pickle.dumps(function)
    method = start_method()
    context = multiprocessing.get_context(method)
    waiting = list(reversed(items))  # the next document is the last
    workers = []
    start_failures = []
    caller_line = _unguarded_call_line() if method != "fork" else None

    def give_up(why):
        text = f"the local pool's worker processes cannot run documents: {why}"
        if caller_line is not None:
            text += (f". Under the {method!r} start method every worker imports the main script again, and "
                     f"lamivex.batch is called at the top level of {caller_line[0]} (line {caller_line[1]}), so "
                     f"each worker would start a pool of its own: put that call under "
                     f"`if __name__ == \"__main__\":`")
        raise PoolError(text)

    def start_one():
        """Starts a worker, or returns False: until one is ready, no more than jobs + 1 are started, as many
        as may fail before the pool gives up."""
        if len(start_failures) + sum(not w.ready for w in workers) > jobs:
            return False
        try:
            workers.append(_Worker(context, function_bytes))
            return True
        except Exception as error:  # noqa: BLE001 - the system refusing a process (or the forkserver failing)
            start_failures.append(f"{type(error).__name__}: {error}")
            if len(start_failures) > jobs:
                give_up(f"{len(start_failures)} in a row could not be started ({start_failures[-1]})")
            return False

    def ended(worker):
        """A worker's process has ended: its document fails, or when it never became ready, the pool
        counts one more failure to start."""
        workers.remove(worker)
        worker.process.join()
        words = _exit_words(worker.process.exitcode)
        worker.channel.close()
        if not worker.ready:
            start_failures.append(words)
            if len(start_failures) > jobs:
                give_up(f"{len(start_failures)} in a row ended before they were ready ({words}; their own "
                        f"errors are printed above)")
            return None
        if worker.task is None:
            return None
        position, source, started = worker.task
        return position, Result(source, "failed", None, None, "WorkerDied",
                                f"the worker process ended ({words}) while it ran this document",
                                time.monotonic() - started)

    try:
        while waiting or any(w.task is not None for w in workers):
            while len(workers) < min(jobs, len(waiting) + sum(w.task is not None for w in workers)):
                if not start_one():
                    break
            for worker in workers:
                if worker.ready and worker.task is None and waiting:
                    position, source = waiting.pop()
                    worker.task = (position, source, time.monotonic())
                    try:
                        worker.channel.send((position, source))
                    except OSError:
                        pass  # it has died: its sentinel says so below
            now = time.monotonic()
            deadlines = [w.task[2] + timeout for w in workers if w.task is not None and timeout is not None]
            wait = max(0.0, min(deadlines) - now) if deadlines else None
            objects = [w.channel for w in workers] + [w.process.sentinel for w in workers]
            ready = set(mpc.wait(objects, wait)) if objects else set()
            for worker in list(workers):
                died = worker.process.sentinel in ready
                if worker.channel not in ready and not died:
                    continue
                message = _receive(worker.channel)
                if message is None:  # the end of its pipe: the process is ending, or has
                    outcome = ended(worker)
                    if outcome is not None:
                        yield outcome
                elif message[0] == "ready":
                    worker.ready = True
                    start_failures.clear()
                elif message[0] == "cannot-load":
                    give_up(f"they cannot load the function:\n{message[1]}")
                else:
                    worker.task = None
                    yield message
            if timeout is not None:
                now = time.monotonic()
                for worker in list(workers):
                    if worker.task is not None and now - worker.task[2] >= timeout:
                        position, source, started = worker.task
                        worker.stop(now=True)
                        workers.remove(worker)
                        yield position, Result(source, "failed", None, None, "TimeoutError",
                                               f"the document took longer than {timeout:g} s: its worker "
                                               f"process was stopped", now - started)
    finally:
        for worker in workers:
            worker.stop(now=sys.exc_info()[0] is not None)
