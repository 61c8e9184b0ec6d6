"""Images as numpy arrays: the rectangle type, and the crops of the output library (lamivexout.h),
which move the kept pixels to the front of the array's own memory rather than copying them into a
second array."""
import ctypes
from typing import NamedTuple

import numpy as np

from . import _library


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


EMPTY = Rect(0, 0, 0, 0)


def empty_image():
    return np.empty((0, 0, 4), np.uint8)


def crop(array, rect, width, height, how):
    """The image (a packed (height, width, 4) uint8 array covering rect) cut to a width x height canvas
    ("canvas"), or then trimmed to its pixels with alpha above 1 ("visible"), as lamivex extract --crop
    does (LamivexOut_Crop): the kept pixels at the front of the same memory."""
    if array.size == 0:
        return empty_image(), EMPTY
    kept = _library.Rect(*rect)
    canvas = _library.Rect(0, 0, width, height)
    _library.out.LamivexOut_Crop(array.ctypes.data, _library.PIXELS_RGBA8, ctypes.byref(kept), ctypes.byref(canvas),
                                 _library.CROPS[how])
    rows, columns = max(kept.bottom - kept.top, 0), max(kept.right - kept.left, 0)
    if rows * columns == 0:
        return empty_image(), EMPTY
    return array.reshape(-1)[:rows * columns * 4].reshape(rows, columns, 4), Rect(kept.left, kept.top, kept.right,
                                                                                  kept.bottom)
