"""Exceptions for the library's result codes, worded like the lamivex program."""
import os

_TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "result_texts.tsv")


def _read_table():
    texts = {"open": {}, "decode": {}}
    with open(_TABLE, encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            when, code, text = line.split("\t")
            texts[when][code if code == "default" else int(code)] = text
    return texts


_TEXTS = _read_table()


def failure_text(code, decoding=False):
    """What the code means, in the words of the lamivex program (decoding: while decoding an image)."""
    if decoding and code in _TEXTS["decode"]:
        return _TEXTS["decode"][code]
    return _TEXTS["open"].get(code, _TEXTS["open"]["default"])


class LamivexError(Exception):
    """A failure the library reported. code is its result code, text its meaning, path the document."""

    code = None

    def __init__(self, code, text, path=None):
        self.code, self.text, self.path = code, text, path
        line = f"{text} (code {code})"
        super().__init__(f"{os.fsdecode(path)}: {line}" if path is not None else line)


class UnsupportedError(LamivexError):
    code = 1


class FileError(LamivexError):
    code = 100


class GenericError(LamivexError):
    code = 301


class OutOfFileError(LamivexError):
    code = 303


class AlreadyOpenError(LamivexError):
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
    code = 309


class CorruptRLEError(LamivexError):
    code = 310


class BadIndexError(LamivexError):
    code = 311


_BY_CODE = {cls.code: cls for cls in LamivexError.__subclasses__()}


def error_for(code, path=None, decoding=False, detail=None):
    """The exception for a result code; detail is appended to the text, as the program does."""
    text = failure_text(code, decoding)
    if detail:
        text = f"{text}: {detail}"
    return _BY_CODE.get(code, LamivexError)(code, text, path)
