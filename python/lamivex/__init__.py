"""Lamivex for Python: layered PSD and PSB documents of every mode and depth as numpy arrays, shaped like
psd-tools.

    with lamivex.open("picture.psd") as doc:
        for layer in doc.descendants():
            print(layer.name, layer.kind, layer.bbox, layer.is_visible())
            pixels = layer.numpy()   # (height, width, 4) uint8, RGBA, or None

The document library is loaded with ctypes from beside the package, $LAMIVEX_LIBRARY or the usual
places (see _library.py). Any number of documents may be open at once, each used from any thread.
"""
from . import batch
from ._composite import Composite, CompositeReport
from ._extract import ImagesFailed
from ._library import LIBRARY_PATH
from ._pixels import Pixels, Rect
from .document import MAX_DIMENSION, ColorMode, Document, Group, Layer, Mask, open
from .errors import (AlreadyOpenError, BadHeaderError, BadIndexError, BufferTooSmallError, CompressionError,
                     CorruptRLEError, FileError, GenericError, InvalidArgumentError, LamivexError, Not8BitError,
                     NestedTooDeepError, NotOpenError, NotPSDError, NotRGBError, NoMemoryError, OutOfFileError,
                     PlaneTooLargeError, PSBError, TooLargeError, UnsupportedError, WriteError, CancelledError,
                     FolderBusyError, failure_text)

__version__ = "1.0.3"

__all__ = ["open", "batch", "ImagesFailed", "ColorMode", "Document", "Layer", "Group", "Mask", "Pixels", "Rect", "Composite", "CompositeReport", "MAX_DIMENSION", "LIBRARY_PATH",
           "failure_text", "LamivexError", "UnsupportedError", "FileError", "GenericError", "OutOfFileError",
           "AlreadyOpenError", "BadHeaderError", "TooLargeError", "NotRGBError", "Not8BitError", "NotOpenError",
           "CorruptRLEError", "BadIndexError", "NotPSDError", "PSBError", "CompressionError", "PlaneTooLargeError",
           "NoMemoryError", "BufferTooSmallError", "InvalidArgumentError", "NestedTooDeepError", "WriteError",
           "CancelledError", "FolderBusyError"]
