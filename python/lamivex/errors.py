"""Exceptions for the library's result codes.

Every failure the library reports raises a subclass of LamivexError (itself a ValueError) chosen by its
code, carrying the code and the library's message, which names what and where. Codes that split what an
older code lumped together subclass the older code's class, so handlers written for it still catch them.
A path the system cannot open raises the system's own OSError (FileNotFoundError and the like).
"""
import os

from ._library import result_text


def failure_text(code, decoding=False):
    """The short words for a result code, as the lamivex program prints them where the library gives no
    message of its own (decoding is kept for older callers: the words no longer depend on it)."""
    del decoding
    return result_text(code)


class LamivexError(ValueError):
    """A failure the library reported: code is its result code, message the library's words for this
    failure, text the short meaning of the code, path the document's path (None for one in memory)."""

    code = None

    def __init__(self, code, message, path=None):
        self.code, self.message, self.path = code, message, path
        self.text = result_text(code)
        line = f"{message} (code {code})"
        super().__init__(f"{os.fsdecode(path)}: {line}" if path is not None else line)


class UnsupportedError(LamivexError):
    code = 1


class FileError(LamivexError, OSError):
    """The system opened the file but it cannot be read as a document (an empty file, 4 GiB or more)."""
    code = 100


class GenericError(LamivexError):
    code = 301


class OutOfFileError(LamivexError):
    code = 303


class AlreadyOpenError(LamivexError):
    """Kept for old handlers: any number of documents may be open, so it is never raised."""
    code = 304


class BadHeaderError(LamivexError):
    code = 305


class TooLargeError(LamivexError):
    code = 306


class NotRGBError(LamivexError):
    code = 307


class Not8BitError(LamivexError):
    code = 308


class NotOpenError(LamivexError):
    """A closed document was used."""
    code = 309


class CorruptRLEError(LamivexError):
    code = 310


class BadIndexError(LamivexError):
    code = 311


class NotPSDError(BadHeaderError):
    """The bytes do not begin with the PSD signature (a PNG, a text file, an empty file ...)."""
    code = 312


class PSBError(BadHeaderError):
    """A large document (PSB, version 2)."""
    code = 313


class CompressionError(UnsupportedError):
    """A channel compressed with something other than raw or run-length data (ZIP)."""
    code = 314


class PlaneTooLargeError(UnsupportedError):
    """The canvas or a plane has more pixels than the pixel budget (max_pixels) allows."""
    code = 315


class NoMemoryError(UnsupportedError, MemoryError):
    """The library ran out of memory."""
    code = 316


class BufferTooSmallError(LamivexError):
    code = 317


class InvalidArgumentError(LamivexError):
    code = 318


class NestedTooDeepError(GenericError):
    """Groups nested deeper than the compositor draws (64 levels; Photoshop nests 10 at most)."""
    code = 319


class WriteError(LamivexError, OSError):
    """An output file or folder cannot be created or written (the message says which and why)."""
    code = 400


class CancelledError(LamivexError):
    """The writing was stopped before the end: no manifest was written."""
    code = 401


class FolderBusyError(LamivexError):
    """Another extraction (of this process or another) is writing into the folder: nothing in it was changed."""
    code = 403


_BY_CODE = {cls.code: cls for cls in (
    UnsupportedError, FileError, GenericError, OutOfFileError, AlreadyOpenError, BadHeaderError, TooLargeError,
    NotRGBError, Not8BitError, NotOpenError, CorruptRLEError, BadIndexError, NotPSDError, PSBError,
    CompressionError, PlaneTooLargeError, NoMemoryError, BufferTooSmallError, InvalidArgumentError,
    NestedTooDeepError, WriteError, CancelledError, FolderBusyError)}


def error_for(code, message=None, path=None):
    """The exception for a result code and the library's message (its short words when there is none)."""
    return _BY_CODE.get(code, LamivexError)(code, message or result_text(code), path)
