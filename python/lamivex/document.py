"""Documents, layers and their pixels as numpy arrays."""
import ctypes
import os
import stat
import threading
import weakref
from typing import NamedTuple

import numpy as np

from . import _library
from ._library import lib
from .errors import error_for

MAX_DIMENSION = 30001
_CROPS = (None, "canvas", "visible")
_ORDERS = ("RGBA", "BGRA")
_SWAP_BAND = 1 << 16  # pixels swapped at a time: the band's temporaries stay in the cache
# Typed constants keep the operations in 32-bit loops.
_SIXTEEN, _LOW_BYTE, _BOTH_LANES = np.uint32(16), np.uint32(0xFF), np.uint32(0x10001)

# The library holds one document for the whole process and its exports are not thread-safe.
_lock = threading.RLock()
_holder = None  # weak reference to the Document that holds the library's slot
_generation = 0  # counts opens, so a late finaliser of an old Document cannot close a newer one


class Rect(NamedTuple):
    """A rectangle in document pixels; right and bottom are exclusive."""
    left: int
    top: int
    right: int
    bottom: int

    @property
    def width(self):
        return max(self.right - self.left, 0)

    @property
    def height(self):
        return max(self.bottom - self.top, 0)


class Pixels(NamedTuple):
    """An image: array of shape (height, width, 4), uint8, and the rectangle it covers."""
    array: np.ndarray
    rect: Rect


def _rect(r):
    return Rect(r.left, r.top, r.right, r.bottom)


def _to_rgba(array):
    """Swaps blue and red in place, a band at a time so the one temporary stays in the cache."""
    if not np.little_endian:
        flat = array.reshape(-1, 4)
        for start in range(0, len(flat), _SWAP_BAND):
            band = flat[start:start + _SWAP_BAND]
            blue = band[:, 0].copy()
            band[:, 0] = band[:, 2]
            band[:, 2] = blue
        return
    # Each pixel as a little-endian word, blue in bits 0-7 and red in 16-23: an exchange by XOR,
    # d = (w ^ w >> 16) & 0xFF, w ^= d * 0x10001, is five whole-word operations that vectorise well.
    words = array.reshape(-1).view(np.uint32)
    scratch = np.empty(min(_SWAP_BAND, len(words)), np.uint32)
    for start in range(0, len(words), _SWAP_BAND):
        band = words[start:start + _SWAP_BAND]
        d = scratch[:len(band)]
        np.right_shift(band, _SIXTEEN, out=d)
        np.bitwise_xor(d, band, out=d)
        np.bitwise_and(d, _LOW_BYTE, out=d)
        np.multiply(d, _BOTH_LANES, out=d)
        np.bitwise_xor(band, d, out=band)


class Layer:
    """One layer as the library describes it. pixels() decodes it."""

    __slots__ = ("_document", "index", "name", "bounds", "visible", "opacity", "blend_key", "clipping", "flags",
                 "mask_enabled", "group_id")

    def __init__(self, document, info):
        self._document = document
        self.index = info.index
        raw = bytes(info.name)
        self.name = raw[:raw.index(0) if 0 in raw else len(raw)].decode("latin-1")  # names are Latin-1
        self.bounds = _rect(info.bounds)
        self.visible = bool(info.visible)
        self.opacity = info.opacity
        blend = bytes(info.blendMode)
        self.blend_key = blend[:4].decode("latin-1")
        self.clipping, self.flags = blend[5], blend[6]
        self.mask_enabled = bool(info.maskEnabled)
        self.group_id = info.groupId

    def pixels(self, crop=None, order="RGBA"):
        """The layer's pixels: its own rectangle (crop=None, also where it reaches past the canvas), cut
        to the canvas ("canvas"), or then trimmed to the pixels with alpha above 1 ("visible")."""
        return self._document._decode(self.index, crop, order)

    def __repr__(self):
        return (f"<lamivex.Layer {self.index} {self.name!r} {tuple(self.bounds)} "
                f"{'visible' if self.visible else 'hidden'} {self.blend_key} {self.opacity}>")


class Document:
    """The open document. Use as a context manager, or call close(); the library holds one at a time."""

    def __init__(self, path, max_dimension=MAX_DIMENSION):
        global _holder, _generation
        if not isinstance(max_dimension, int) or not 0 <= max_dimension < 2**31:
            raise ValueError("max_dimension must be an int from 0 to 2**31 - 1")
        self.path = path
        self._closed = True
        data = _library.encode_path(path)
        with _lock:
            holder = _holder() if _holder is not None else None
            if holder is not None:
                # The library would refuse too; naming the document that holds the slot helps more.
                raise error_for(304, path, detail=f"{os.fsdecode(holder.path)}; close it first")
            if _holder is not None:  # its Document is gone without close(): free the slot for this one
                _release()
            code = lib.Lamivex_Open(data, max_dimension, 0)
            if code != 0:
                detail = _file_problem(path) if code == 100 else None
                raise error_for(code, path, detail=detail)
            try:
                image = _library.ImageInfo(index=-1)
                lib.Lamivex_GetImageInfo(ctypes.byref(image))
                self.size = (image.bounds.right, image.bounds.bottom)
                count = lib.Lamivex_GetLayerCount()
                layers = []
                for index in range(count):
                    info = _library.ImageInfo(index=index)
                    code = lib.Lamivex_GetImageInfo(ctypes.byref(info))
                    if code != 0:
                        raise error_for(code, path)
                    layers.append(Layer(self, info))
            except BaseException:
                lib.Lamivex_Close()
                raise
            self._layers = layers
            self._closed = False
            _generation += 1
            self._generation = _generation
            _holder = weakref.ref(self)

    @property
    def closed(self):
        return self._closed

    @property
    def layers(self):
        """The layers, bottom first, as the file stores them."""
        self._check_open()
        return list(self._layers)

    def merged(self, crop=None, order="RGBA"):
        """The merged image the file stores, covering the canvas; crop="visible" trims it as for a layer."""
        return self._decode(-1, crop, order)

    def close(self):
        """Closes the document and frees the library's slot; closing again does nothing."""
        with _lock:
            if not self._closed:
                self._closed = True
                if _holder is not None and self._generation == _generation:
                    _release()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:  # noqa: BLE001 - at interpreter exit the module may be half gone
            pass

    def __repr__(self):
        state = "closed" if self._closed else f"{self.size[0]} x {self.size[1]}, {len(self._layers)} layers"
        return f"<lamivex.Document {os.fsdecode(self.path)!r} {state}>"

    def _check_open(self):
        if self._closed:
            raise error_for(309, self.path, detail="this document was closed")

    def _decode(self, index, crop, order):
        if crop not in _CROPS:
            raise ValueError(f"crop must be None, 'canvas' or 'visible', not {crop!r}")
        if order not in _ORDERS:
            raise ValueError(f"order must be 'RGBA' or 'BGRA', not {order!r}")
        with _lock:
            self._check_open()
            info = _library.ImageInfo(index=index)
            code = lib.Lamivex_GetImageInfo(ctypes.byref(info))
            if code != 0:
                raise error_for(code, self.path, decoding=True)
            width = info.bounds.right - info.bounds.left
            height = info.bounds.bottom - info.bounds.top
            # The library writes straight into the array's memory; an empty or inverted rectangle gets
            # a pixel of scratch so the library still judges the layer's data.
            array = np.empty((max(height, 0), max(width, 0), 4), np.uint8)
            target = array if array.size else np.empty(4, np.uint8)
            if target.nbytes > 0xFFFFFFFF:
                raise error_for(1, self.path, decoding=True)  # cannot happen: planes are capped
            rect = _library.Rect()
            code = lib.Lamivex_GetImage(index, target.ctypes.data, target.nbytes, ctypes.byref(rect))
            if code != 0:
                raise error_for(code, self.path, decoding=True)
            if crop is not None:
                canvas = _library.Rect(0, 0, self.size[0], self.size[1])
                lib.Lamivex_UnderScan(target.ctypes.data, ctypes.byref(rect), ctypes.byref(canvas))
                if crop == "visible":
                    lib.Lamivex_Minimize(target.ctypes.data, ctypes.byref(rect))
                # The kept pixels now lie packed at the front of the same memory.
                kept = (max(rect.bottom - rect.top, 0), max(rect.right - rect.left, 0), 4)
                array = array.reshape(-1)[:kept[0] * kept[1] * 4].reshape(kept)
        if order == "RGBA":
            _to_rgba(array)
        return Pixels(array, _rect(rect))


def _release():
    global _holder
    _holder = None
    lib.Lamivex_Close()


def _file_problem(path):
    """Why a file cannot be read, as the program adds it to code 100: the system's words, a directory
    or an empty file."""
    try:
        fd = os.open(path, os.O_RDONLY)
    except OSError as error:
        return error.strerror
    try:
        st = os.fstat(fd)
    except OSError as error:
        return error.strerror
    finally:
        os.close(fd)
    if stat.S_ISDIR(st.st_mode):
        return "is a directory"
    if stat.S_ISREG(st.st_mode) and st.st_size == 0:
        return "the file is empty"
    return None


def open(path, max_dimension=MAX_DIMENSION):  # noqa: A001 - the name a reader of files expects
    """Opens the PSD document at path (str, bytes or path-like); width and height above max_dimension
    (never above 30001) are refused. Raises a LamivexError subclass when the library refuses it."""
    return Document(path, max_dimension)
