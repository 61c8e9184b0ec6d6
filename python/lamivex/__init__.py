"""Lamivex for Python: layered 8-bit RGB PSD documents as numpy arrays.

    with lamivex.open("picture.psd") as doc:
        for layer in doc.layers:
            pixels, rect = layer.pixels(crop="canvas")   # (height, width, 4) uint8, RGBA

The library is loaded with ctypes from $LAMIVEX_LIBRARY or the usual places (see _library.py); it
holds one document at a time, so a second open() raises AlreadyOpenError until the first is closed.
"""
from ._library import LIBRARY_PATH, lib as _lib
from .document import MAX_DIMENSION, Document, Layer, Pixels, Rect, open
from .errors import (AlreadyOpenError, BadHeaderError, BadIndexError, CorruptRLEError, FileError, GenericError,
                     LamivexError, Not8BitError, NotOpenError, NotRGBError, OutOfFileError, TooLargeError,
                     UnsupportedError, failure_text)

__version__ = "1.0.3"
LIBRARY_VERSION = _lib.Lamivex_GetVersion()

__all__ = ["open", "Document", "Layer", "Pixels", "Rect", "MAX_DIMENSION", "LIBRARY_PATH", "LIBRARY_VERSION",
           "failure_text", "LamivexError", "UnsupportedError", "FileError", "GenericError", "OutOfFileError",
           "AlreadyOpenError", "BadHeaderError", "TooLargeError", "NotRGBError", "Not8BitError", "NotOpenError",
           "CorruptRLEError", "BadIndexError"]
