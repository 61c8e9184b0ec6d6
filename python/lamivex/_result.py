"""One document's work in its worker, and what became of it: the Result that lamivex.batch gives for each
document, whichever route ran it."""
import time
from typing import Any, NamedTuple, Optional

from .document import open as open_document
from .errors import LamivexError


class Result(NamedTuple):
    """What became of one document. status is "done" (value is what the function returned), "refused"
    (it cannot be opened: not a document the library reads, damaged before its layers, or a path the
    system cannot open or take) or "failed" (the function raised, its worker process died, or it ran
    past the time limit). code is the library's result code where it gave one (100 for a path the system
    cannot open), error the exception's class name ("WorkerDied", "TimeoutError" for those two cases) and
    message its words; seconds is the time spent on the document in its worker (opening, the function,
    closing)."""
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


def failure(source, status, error, start):
    """The Result of an exception that ended a document's work begun at start (time.perf_counter())."""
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
        return failure(source, "refused", error, start)
    try:
        with document:
            value = function(document)
    except Exception as error:  # noqa: BLE001 - whatever one document does, the others go on
        return failure(source, "failed", error, start)
    return Result(source, "done", value, seconds=time.perf_counter() - start)


def function_for(functions, position):
    """The function for the document at position: one for all, or one each (a list, as extract's, whose
    folders differ)."""
    return functions[position] if isinstance(functions, list) else functions
