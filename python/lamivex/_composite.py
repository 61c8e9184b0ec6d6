"""The document flattened as Photoshop flattens it (LamivexDoc_Composite): which layers to hide or show,
one group alone, a background colour, and the result with the library's report of what the file could not
hold."""
import ctypes
import operator
from typing import NamedTuple

import numpy as np

from . import _library


class CompositeReport(NamedTuple):
    """What the composite could only approximate: each count is of the layers that were drawn. summary says
    the same in words: "exact: the file holds everything that was drawn", or "approximate: ", the counts
    and, in brackets, what was approximated and where."""
    layers_drawn: int
    effects: int  # carry layer effects that are not drawn
    adjustments: int  # adjustment layers not applied, or applied only to within a few levels
    fills: int  # fill layers drawn from their settings only approximately (a pattern ...)
    texts: int  # drawn from their stored pixels
    shapes: int  # shapes drawn from their settings only approximately
    smart_objects: int  # drawn from their stored pixels
    vector_masks: int  # vector masks that could not be read or drawn whole
    mask_parameters: int  # a mask with a feather (a Gaussian blur)
    dissolves: int  # drawn as normal, without the random pattern
    blend_if: int  # blend-if ranges not applied (groups, clipped layers; any outside 8-bit RGB)
    knockouts: int  # knockout not drawn as stored (deep as shallow; any outside 8-bit RGB)
    summary: str

    @property
    def exact(self):
        """True when the file holds everything that was drawn: the composite is Photoshop's."""
        return not any(self[1:-1])


class Composite:
    """An image the compositor made: numpy() gives it as a (height, width, 4) uint8 RGBA array covering
    bbox (the canvas for a document's composite, the part of it a layer can change for a layer's; also
    np.asarray(result)), topil() as a PIL image, report what it could only approximate."""

    __slots__ = ("_array", "report", "background", "bbox")

    def __init__(self, array, report, background, bbox=None):
        self._array = array
        self.report = report
        self.background = background  # (red, green, blue) it was matted on, or None for transparency
        height, width = array.shape[:2]
        self.bbox = tuple(bbox) if bbox is not None else (0, 0, width, height)  # (left, top, right, bottom)

    @property
    def shape(self):
        return self._array.shape

    def numpy(self):
        """The image, (height, width, 4) uint8 RGBA, straight alpha (every alpha 255 on a background)."""
        return self._array

    def topil(self):
        """The image as a PIL image: mode "RGBA", or "RGB" when it was matted on a background colour (as
        psd-tools gives an opaque document). PIL is imported only here."""
        from PIL import Image
        if self.background is not None:
            return Image.fromarray(self._array[:, :, :3], "RGB")
        return Image.fromarray(self._array, "RGBA")

    def __array__(self, dtype=None):
        return self._array if dtype is None else self._array.astype(dtype)

    def __repr__(self):
        height, width = self._array.shape[:2]
        return f"<lamivex.Composite {width} x {height}, {self.report.summary}>"


def _items(value):
    """One layer reference or an iterable of them; a name is one reference, not its characters."""
    if value is None:
        return []
    if isinstance(value, (str, bytes)) or not hasattr(value, "__iter__"):
        return [value]
    return list(value)


def _index(document, item, what):
    """A layer reference as an index of document.layers: a layer of this document, an int (checked by the
    library), or a name (every layer of that name)."""
    from .document import Layer  # the document module imports this one
    if isinstance(item, Layer):
        if item._document is not document:
            raise ValueError(f"{what}: {item!r} belongs to another document")
        return [item.index]
    if isinstance(item, str):
        found = [layer.index for layer in document._layers if layer.name == item]
        if not found:
            raise ValueError(f"{what}: no layer is named {item!r}")
        return found
    if isinstance(item, bool):
        raise TypeError(f"{what} takes layers, their indexes or their names, not {item!r}")
    try:
        return [operator.index(item)]
    except TypeError:
        raise TypeError(f"{what} takes layers, their indexes or their names, not {type(item).__name__}") from None


def _indexes(document, value, what):
    indexes = []
    for item in _items(value):
        indexes.extend(_index(document, item, what))
    if any(not -2**31 <= index < 2**31 for index in indexes):
        raise ValueError(f"{what}: an index is out of range")
    return (ctypes.c_int32 * max(len(indexes), 1))(*indexes), len(indexes)


def _group_index(document, group):
    """A group reference as an index: a Group of this document, an int (the library checks that it is a
    group) or the name of exactly one group."""
    if isinstance(group, str):
        found = [layer.index for layer in document._layers if layer.is_group() and layer.name == group]
        if len(found) != 1:
            raise ValueError(f"group: {'no' if not found else len(found)} groups are named {group!r}"
                             + ("; give the group or its index" if found else ""))
        return found[0]
    [index] = _index(document, group, "group")
    if not -2**31 <= index < 2**31:
        raise ValueError("group: the index is out of range")
    return index


def _background(background):
    try:
        red, green, blue = (operator.index(value) for value in background)
        if all(0 <= value <= 255 for value in (red, green, blue)):
            return red, green, blue
    except (TypeError, ValueError):
        pass
    raise ValueError(f"background must be None or (red, green, blue) from 0 to 255, not {background!r}")


def options(document, hide, show, group, background):
    """The library's options for these arguments, with the arrays they point to kept alongside."""
    chosen = _library.CompositeOptions()
    chosen.flags = _library.RGBA
    hidden, chosen.hideCount = _indexes(document, hide, "hide")
    shown, chosen.showCount = _indexes(document, show, "show")
    chosen.hide, chosen.show = hidden, shown
    if group is not None:
        chosen.flags |= _library.COMPOSITE_GROUP
        chosen.group = _group_index(document, group)
    if background is not None:
        background = _background(background)
        chosen.flags |= _library.COMPOSITE_BACKGROUND
        chosen.background[:] = background
    return chosen, (hidden, shown), background


def render_options(background):
    """The library's options for a layer rendered alone on this background (None: transparency)."""
    chosen = _library.RenderOptions()
    chosen.flags = _library.RGBA
    if background is not None:
        background = _background(background)
        chosen.flags |= _library.COMPOSITE_BACKGROUND
        chosen.background[:] = background
    return chosen, background


def report(raw):
    counts = [getattr(raw, name) for name in _library.REPORT_COUNTS]
    return CompositeReport(*counts, _library.c_text(raw.summary))


def empty_canvas(width, height):
    return np.empty((height, width, 4), np.uint8)
