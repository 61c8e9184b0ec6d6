"""Documents, their layer tree and their pixels as numpy arrays, shaped like psd-tools' PSDImage and
layers: len(doc), iteration bottom to top, doc[i], doc.descendants(), layer.name, layer.kind, layer.parent,
layer.bbox, layer.numpy() ..."""
import builtins
import ctypes
import enum
import io
import mmap
import os
import threading

import numpy as np

from . import _composite, _library, _structures
from ._library import lib
from ._pixels import Pixels, Rect, crop as crop_image
from .errors import FileError, NotOpenError, error_for

MAX_DIMENSION = 30001
_CROPS = (None, "canvas", "visible")
_ORDERS = {"RGBA": _library.RGBA, "BGRA": _library.BGRA}
_COLORS = {"stored": 0, "srgb": _library.COLOR_MANAGED}


class ColorMode(enum.IntEnum):
    """A document's colour mode, by its number in the file (psd-tools' names)."""
    BITMAP = 0
    GRAYSCALE = 1
    INDEXED = 2
    RGB = 3
    CMYK = 4
    MULTICHANNEL = 7
    DUOTONE = 8
    LAB = 9

    @staticmethod
    def channels(mode, alpha=False):
        """The colour channels of a mode (and one more for alpha), as psd-tools counts them."""
        count = {ColorMode.BITMAP: 1, ColorMode.GRAYSCALE: 1, ColorMode.INDEXED: 1, ColorMode.RGB: 3,
                 ColorMode.CMYK: 4, ColorMode.MULTICHANNEL: 1, ColorMode.DUOTONE: 1, ColorMode.LAB: 3}[mode]
        return count + int(alpha)


def _rgba_options(dtype, color):
    """The decode flags and the array type of numpy(dtype, color)."""
    try:
        flags = _COLORS[color]
    except (KeyError, TypeError):
        raise ValueError(f"color must be 'stored' or 'srgb', not {color!r}") from None
    kind = np.dtype(dtype)
    if kind == np.uint8:
        return flags, np.uint8
    if kind in (np.uint16, np.float32):
        return flags | _library.RGBA16, np.uint16
    raise ValueError(f"dtype must be numpy.uint8, numpy.uint16 or numpy.float32, not {dtype!r}")


def _as_dtype(array, dtype):
    """A uint8 or uint16 array as dtype: float32 is the 16-bit values over 65535."""
    if np.dtype(dtype) == np.float32:
        return array.astype(np.float32) / np.float32(65535)
    return array


class _Handle:
    """The library's document and what it reads: the bytes it was opened from, kept alive (and a
    bytearray kept from resizing) until it closes. The lock serialises the document's calls, as the
    library asks of one document; ctypes releases the GIL inside them, so other documents decode
    meanwhile in other threads."""

    __slots__ = ("pointer", "source", "lock")

    def __init__(self, pointer, source):
        self.pointer, self.source, self.lock = pointer, source, threading.Lock()

    def close(self):
        with self.lock:
            if self.pointer is not None:
                lib.LamivexDoc_Close(self.pointer)
                self.pointer = self.source = None

    def __del__(self):
        try:
            self.close()
        except Exception:  # noqa: BLE001 - at interpreter exit the module may be half gone
            pass


def _rect(r):
    return Rect(r.left, r.top, r.right, r.bottom)


class Mask:
    """A layer's user mask: its own rectangle (rect, or bbox as a tuple), the value outside it
    (default_color: 0 hides, 255 shows; background_color in psd-tools' words), whether it is enabled,
    its stored flags, density (0-255, 255 when not stored) and feather radius (None when not stored).
    numpy() gives its pixels."""

    __slots__ = ("_layer", "rect", "default_color", "enabled", "flags", "density", "feather")

    def __init__(self, layer, info):
        self._layer = layer
        self.rect = _rect(info.rect)
        self.default_color = info.defaultColor
        self.enabled = bool(info.enabled)
        self.flags = info.flags
        self.density = info.density
        self.feather = info.feather if info.hasFeather else None

    @property
    def bbox(self):
        return tuple(self.rect)

    @property
    def size(self):
        return self.rect.width, self.rect.height

    @property
    def background_color(self):
        return self.default_color

    @property
    def disabled(self):
        return not self.enabled

    def numpy(self):
        """The mask as a (height, width) uint8 array covering rect, or None when rect is empty."""
        array, _ = self._layer._document._decode_mask(self._layer.index, self.rect)
        return array if array.size else None

    def topil(self):
        """The mask as a PIL image of mode "L", or None when rect is empty."""
        array = self.numpy()
        return None if array is None else _pil().fromarray(array, "L")

    def __repr__(self):
        return (f"<lamivex.Mask {tuple(self.rect)} default {self.default_color} "
                f"{'enabled' if self.enabled else 'disabled'}>")


class Layer:
    """One layer of the tree. Its description is read when the document opens; numpy(), topil() and
    pixels() decode it."""

    __slots__ = ("_document", "_parent", "_effective", "_features", "_blocks", "index", "record", "name", "kind",
                 "bounds", "visible", "opacity", "fill_opacity", "blend_key", "clipping", "flags", "layer_id",
                 "group_id", "mask")

    def __init__(self, document, info):
        self._document = document
        self._parent = document
        self._effective = bool(info.effectiveVisible)
        self._features = info.features
        self._blocks = None
        self.index = info.index
        self.record = info.record
        self.name = info.name.decode("utf-8", "replace")
        kinds = _library.KINDS
        self.kind = kinds[info.kind] if 0 <= info.kind < len(kinds) else "unknown"
        self.bounds = _rect(info.bounds)
        self.visible = bool(info.visible)
        self.opacity = info.opacity
        self.fill_opacity = info.fillOpacity
        self.blend_key = info.blendMode.decode("latin-1")
        self.clipping = info.clipping
        self.flags = info.flags
        self.layer_id = info.layerId
        self.group_id = info.groupId
        self.mask = Mask(self, info.mask) if info.mask.present else None

    @property
    def parent(self):
        """The group that holds this layer, or the document for a layer at the top."""
        return self._parent

    @property
    def bbox(self):
        """(left, top, right, bottom) of its pixels, as stored."""
        return self.bounds

    @property
    def size(self):
        return self.bbox[2] - self.bbox[0], self.bbox[3] - self.bbox[1]

    @property
    def mask_enabled(self):
        """True when the layer has a user mask and it is switched on."""
        return self.mask is not None and self.mask.enabled

    def is_group(self):
        return False

    def is_visible(self):
        """Its own flag and every group's above it: what the document shows."""
        return self._effective

    def has_mask(self):
        return self.mask is not None

    def has_effects(self):
        """Layer effects (shadows, strokes, overlays ...) are on: the application draws them on top of the
        stored pixels."""
        return bool(self._features & _library.FEATURE_EFFECTS)

    def has_vector_mask(self):
        return bool(self._features & _library.FEATURE_VECTOR_MASK)

    @property
    def blocks(self):
        """The layer's blocks of additional information as stored: {key: bytes}, e.g. "TySh" (its text),
        "SoLd" (a smart object), "lfx2" (its effects); read when first asked for."""
        if self._blocks is None:
            document = self._document
            document._check_open()
            self._blocks = _structures.blocks(document._handle, self.index, document.path)
        return self._blocks

    @property
    def channels_stored(self):
        """The layer's channel table: ((id, bytes stored) ...) in file order; ids 0, 1, 2 are the colours,
        -1 transparency, -2 the user mask, -3 the real user mask."""
        document = self._document
        document._check_open()
        return _structures.channels(document._handle, self.index, document.path)

    @property
    def block_keys(self):
        """The keys of the layer's blocks, in file order, without reading their bytes."""
        if self._blocks is not None:
            return tuple(self._blocks)
        document = self._document
        document._check_open()
        return _structures.block_keys(document._handle, self.index, document.path)

    def structure(self, key):
        """The block of key as the library reads it (dicts, lists, numbers, strings, bytes; descriptors
        with their class id under "_classID"), None when the layer has none. Raises a LamivexError for a
        damaged block or one of no known structure."""
        data = self.blocks.get(key)
        if data is None:
            return None
        return _structures.structure(_library.STRUCTURE_BLOCK, data, key=key, path=self._document.path)

    def pixels(self, crop=None, order="RGBA", apply_mask=True):
        """The layer's pixels: its own rectangle (crop=None, also where it reaches past the canvas), cut
        to the canvas ("canvas"), or then trimmed to the pixels with alpha above 1 ("visible"). The user
        mask, when enabled, is in alpha unless apply_mask is False."""
        options = _options(order) | (0 if apply_mask else _library.IGNORE_MASK)
        _check_crop(crop)
        return self._document._crop(*self._document._decode_layer(self.index, self.bounds, options), crop)

    def numpy(self, apply_mask=True, dtype=np.uint8, color="stored"):
        """The layer's own rectangle (bbox) as a (height, width, 4) RGBA array with its user mask in
        alpha (when enabled and apply_mask), or None when it has no pixels. dtype: numpy.uint8 (0 to
        255), numpy.uint16 (0 to 65535) or numpy.float32 (0 to 1, from the 16-bit values). Every mode is
        given as RGB (greyscale replicated, CMYK and Lab through the document's profile); color="srgb"
        takes an RGB document through its embedded profile to sRGB too, where "stored" keeps its values
        as stored."""
        flags, storage = _rgba_options(dtype, color)
        array, _ = self._document._decode_layer(self.index, self.bounds,
                                                flags | (0 if apply_mask else _library.IGNORE_MASK), storage)
        return _as_dtype(array, dtype) if array.size else None

    def channels(self):
        """The layer's channels exactly as stored: a dict from channel id (0, 1 ... the colours of the
        document's mode; -1 transparency, -2 the user mask, -3 the real user mask) to a (height, width)
        array at the document's depth: uint8 (8 bits; 1-bit data 0 or 1, 1 black), uint16 or float32
        (linear light), over the layer's bounds or, for a mask, the mask's rectangle."""
        return {channel_id: plane for channel_id, _, plane in self._document._channels(self.index)}

    def topil(self, apply_mask=True):
        """numpy() as a PIL image of mode "RGBA", or None when the layer has no pixels."""
        array = self.numpy(apply_mask)
        return None if array is None else _pil().fromarray(array, "RGBA")

    def composite(self, background=None):
        """The layer alone as it looks in the document (LamivexDoc_RenderLayer): its pixels, or its shape
        or fill drawn from what the file describes, with its masks, vector mask, opacity and fill opacity,
        over transparency (or matted on background, (red, green, blue)). Its own visibility, a base it is
        clipped to and its blend mode do not change it. A Composite covering bbox, the part of the canvas
        the layer can change: numpy(), topil(), report."""
        return self._document._render_layer(self.index, background)

    def __repr__(self):
        return (f"<lamivex.{type(self).__name__} {self.index} {self.name!r} {self.kind} {tuple(self.bbox)} "
                f"{'visible' if self.visible else 'hidden'}>")


class Group(Layer):
    """A folder of the tree: len(), iteration (bottom to top) and indexing give the layers directly
    inside it; descendants() every layer inside it."""

    __slots__ = ("_children", "_union")

    def __init__(self, document, info):
        super().__init__(document, info)
        self._children = []
        self._union = None

    @property
    def bbox(self):
        """The union of the boxes of the layers inside it that the document shows, (0, 0, 0, 0) when
        there are none (a hidden group shows none), as psd-tools computes it."""
        if self._union is None:
            _unite(self._document._layers)
        return self._union

    def is_group(self):
        return True

    def numpy(self, apply_mask=True, dtype=np.uint8, color="stored"):
        """None: a group stores no pixels of its own, as psd-tools says too; composite() draws its content."""
        return None

    def composite(self, hide=None, show=None, background=None):
        """The group's content alone, flattened as Photoshop flattens it, before the group's own blend mode,
        opacity and mask: doc.composite(group=self, ...). The image covers the whole canvas, so it lines up
        with the document (psd-tools crops a group's composite to its box: slice with bbox for that)."""
        return self._document.composite(hide=hide, show=show, group=self, background=background)

    def descendants(self):
        return _preorder(self._children)

    def __len__(self):
        return len(self._children)

    def __iter__(self):
        return iter(self._children)

    def __getitem__(self, key):
        return self._children[key]


_NO_BOX = Rect(0, 0, 0, 0)


def _unite(layers):
    """Every group's box, in the library's order: a group comes after its contents, so the boxes of the
    groups inside it are known by then (no recursion, however deep the tree)."""
    for group in layers:
        if isinstance(group, Group):
            boxes = [layer._union if isinstance(layer, Group) else layer.bounds
                     for layer in group._children if layer._effective]
            boxes = [box for box in boxes if box != _NO_BOX]
            if boxes:
                lefts, tops, rights, bottoms = zip(*boxes)
                group._union = Rect(min(lefts), min(tops), max(rights), max(bottoms))
            else:
                group._union = _NO_BOX


def _preorder(layers):
    """Each layer, then the layers inside it when it is a group: psd-tools' descendants() order."""
    pending = [iter(layers)]
    while pending:
        for layer in pending[-1]:
            yield layer
            if isinstance(layer, Group) and layer._children:
                pending.append(iter(layer._children))
                break
        else:
            pending.pop()


class Document:
    """An open document. len(), iteration (bottom to top) and indexing give its top-level layers, layers
    every layer in the library's order (bottom first, a group right after its contents). Use as a
    context manager or call close(); a document nobody references is closed when collected."""

    def __init__(self, source, max_dimension=MAX_DIMENSION, max_pixels=None):
        if isinstance(max_dimension, bool) or not isinstance(max_dimension, int) or \
                not 1 <= max_dimension < 2**31:
            raise ValueError("max_dimension must be an int from 1 to 2**31 - 1")
        if max_pixels is not None and (isinstance(max_pixels, bool) or not isinstance(max_pixels, int) or
                                       not 1 <= max_pixels < 2**64):
            raise ValueError("max_pixels must be None or an int from 1 to 2**64 - 1")
        limits = _library.OpenOptions(max_dimension, max_pixels or 0)
        self.path = None
        self._handle = None
        self._blocks = self._resources = None
        if isinstance(source, (str, os.PathLike)):
            self.path = source
            pointer = _open_path(source, limits)
            data = None
        else:
            # A buffer first: an mmap has a read() method too, but is used in place like bytes.
            if not _is_buffer(source) and hasattr(source, "read"):
                name = getattr(source, "name", None)
                self.path = name if isinstance(name, (str, os.PathLike)) else None
                data = _file_contents(source)
            else:
                data = _buffer(source)
            pointer = _open_memory(data, limits, self.path)
        self._handle = _Handle(pointer, data)
        info = _library.DocInfo()
        lib.LamivexDoc_GetInfo(pointer, ctypes.byref(info))
        self.size = (info.width, info.height)
        self.channels = info.channels  # of the merged image
        self._blank = info.merged == _library.MERGED_BLANK
        form = _library.Format()
        lib.LamivexDoc_GetFormat(pointer, ctypes.byref(form))
        self.version = form.version  # 1 PSD, 2 PSB (large document)
        self.color_mode = ColorMode(form.colorMode)
        self.depth = form.depth  # bits a channel value: 1, 8, 16 or 32 (float)
        # The embedded ICC profile (image resource 1039) as bytes, or None.
        self.icc_profile = ctypes.string_at(form.iccProfile, form.iccProfileSize) if form.iccProfile else None
        self.color_channels = form.colorChannels  # 1 bitmap, greyscale, indexed, duotone; 3 RGB, Lab; 4 CMYK
        # Photoshop's rule: the merged image's first extra channel is its transparency.
        self.merged_transparency = bool(form.mergedTransparency)
        self._layers = _read_layers(self, pointer, info.layerCount)
        self._top = [layer for layer in self._layers if layer._parent is self]

    @property
    def closed(self):
        return self._handle is None or self._handle.pointer is None

    @property
    def width(self):
        return self.size[0]

    @property
    def height(self):
        return self.size[1]

    @property
    def layers(self):
        """Every layer, bottom first as the file stores them; a group comes right after its contents."""
        self._check_open()
        return list(self._layers)

    @property
    def parent(self):
        return None

    def is_group(self):
        return True

    def is_visible(self):
        return True

    def descendants(self):
        """Every layer: each top-level layer bottom to top, a group followed by what is inside it."""
        self._check_open()
        return _preorder(self._top)

    def __len__(self):
        self._check_open()
        return len(self._top)

    def __iter__(self):
        self._check_open()
        return iter(self._top)

    def __getitem__(self, key):
        self._check_open()
        return self._top[key]

    @property
    def blocks(self):
        """The document's own blocks of additional information as stored (after the layer records):
        {key: bytes}, e.g. "lnk2" (the files embedded in smart objects), "Patt" (patterns)."""
        self._check_open()
        if self._blocks is None:
            self._blocks = _structures.blocks(self._handle, -1, self.path)
        return self._blocks

    @property
    def resources(self):
        """The image resources as stored: {id: bytes}, e.g. 1005 (resolution), 1039 (ICC profile)."""
        self._check_open()
        if self._resources is None:
            self._resources = _structures.resources(self._handle, self.path)
        return self._resources

    def structure(self, key):
        """One of the document's blocks as the library reads it (see Layer.structure), or None."""
        data = self.blocks.get(key)
        if data is None:
            return None
        return _structures.structure(_library.STRUCTURE_BLOCK, data, key=key, path=self.path)

    def resource(self, resource_id):
        """An image resource as the library reads it (resolution, guides, thumbnail, slices, version
        information, alpha names ...), None when the document has none. Raises a LamivexError for a
        damaged resource or one of no known structure (its bytes are in resources)."""
        data = self.resources.get(resource_id)
        if data is None:
            return None
        return _structures.structure(_library.STRUCTURE_RESOURCE, data, resource_id=resource_id, path=self.path)

    def has_preview(self):
        """False when the writer says the stored merged image is a blank placeholder (Photoshop without
        "maximize compatibility"), as psd-tools' has_preview() tells."""
        return not self._blank

    def merged(self, crop=None, order="RGBA"):
        """The merged image the file stores, covering the canvas; crop="visible" trims it as for a layer."""
        options = _options(order)
        _check_crop(crop)
        return self._crop(*self._decode_merged(options), crop)

    def numpy(self, dtype=np.uint8, color="stored"):
        """The stored merged image as a (height, width, 4) RGBA array, as Photoshop means it: an extra
        channel is its transparency only where the file says so, and the white its colour is stored
        matted on is taken out. dtype and color as for Layer.numpy()."""
        flags, storage = _rgba_options(dtype, color)
        return _as_dtype(self._decode_merged(flags, storage)[0], dtype)

    def merged_channels(self):
        """The merged image's channels exactly as stored, in file order: a list of (name, plane), the
        plane a (height, width) array at the document's depth as for Layer.channels(); the name is the
        document's for an alpha or spot channel, "" for a colour channel or the transparency."""
        return [(name, plane) for _, name, plane in self._channels(_library.MERGED_IMAGE)]

    def color_note(self, color="stored"):
        """What numpy(color=color) is not, in words ("CMYK without an embedded colour profile: converted
        by the plain ink formula, not colour-managed"), or "" when it is what the document asks for."""
        flags, _ = _rgba_options(np.uint8, color)
        self._check_open()
        with self._handle.lock:
            if self._handle.pointer is None:
                raise NotOpenError(309, "this document was closed", self.path)
            return (lib.LamivexDoc_ColorNote(self._handle.pointer, flags) or b"").decode("utf-8", "replace")

    def topil(self):
        """The stored merged image as a PIL image of mode "RGBA", or None when has_preview() is False."""
        return _pil().fromarray(self.numpy(), "RGBA") if self.has_preview() else None

    def composite(self, hide=None, show=None, group=None, background=None):
        """The visible layers flattened as Photoshop flattens them, into a Composite covering the canvas:
        numpy() gives a (height, width, 4) uint8 RGBA array, topil() a PIL image, report what the file
        could not hold (effects, adjustments ...: drawn from their stored pixels). Unlike psd-tools'
        composite(), the stored merged image is never taken instead.

        hide and show: layers and groups drawn hidden or visible whatever their own flag says, given as
        layers, indexes of doc.layers or names (a name takes every layer of that name); one, or an
        iterable of them. A layer in both is hidden; a layer shown inside a hidden group stays hidden.
        group: a group (a Group, its index or its name) whose content alone is composited, before its own
        blend mode, opacity and mask, in place on the canvas. background: None for transparency, or
        (red, green, blue) to matte the image on that opaque colour (white is what a document without
        transparency stores)."""
        self._check_open()
        options, keep_alive, background = _composite.options(self, hide, show, group, background)
        array = _composite.empty_canvas(*self.size)
        report = _library.CompositeReport()
        error = _library.Error()
        handle = self._handle
        with handle.lock:
            if handle.pointer is None:
                raise NotOpenError(309, "this document was closed", self.path)
            code = lib.LamivexDoc_Composite(handle.pointer, ctypes.byref(options), array.ctypes.data, array.nbytes,
                                            None, ctypes.byref(report), ctypes.byref(error))
        del keep_alive
        if code != 0:
            raise error_for(code, error.text(), self.path)
        return _composite.Composite(array, _composite.report(report), background)

    def _render_layer(self, index, background):
        self._check_open()
        options, background = _composite.render_options(background)
        rect = _library.Rect()
        report = _library.CompositeReport()
        error = _library.Error()
        handle = self._handle
        with handle.lock:
            if handle.pointer is None:
                raise NotOpenError(309, "this document was closed", self.path)
            code = lib.LamivexDoc_RenderLayerRect(handle.pointer, index, ctypes.byref(rect), ctypes.byref(error))
            if code == 0:
                width, height = max(rect.right - rect.left, 0), max(rect.bottom - rect.top, 0)
                array = _composite.empty_canvas(width, height)
                code = lib.LamivexDoc_RenderLayer(handle.pointer, index, ctypes.byref(options), array.ctypes.data,
                                                  array.nbytes, ctypes.byref(rect), ctypes.byref(report),
                                                  ctypes.byref(error))
        if code != 0:
            raise error_for(code, error.text(), self.path)
        return _composite.Composite(array, _composite.report(report), background, _rect(rect))

    def close(self):
        """Closes the document; closing again does nothing. Waits for a decode in another thread."""
        if self._handle is not None:
            self._handle.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        name = repr(os.fsdecode(self.path)) if self.path is not None else "(memory)"
        state = "closed" if self.closed else f"{self.size[0]} x {self.size[1]}, {len(self._layers)} layers"
        return f"<lamivex.Document {name} {state}>"

    def _check_open(self):
        if self.closed:
            raise NotOpenError(309, "this document was closed", self.path)

    def _decode(self, call, shape, *arguments, dtype=np.uint8):
        """Runs one decode of the library into a new array of shape; returns it and the library's rect."""
        array = np.empty(shape, dtype)
        rect = _library.Rect()
        error = _library.Error()
        handle = self._handle
        with handle.lock:
            if handle.pointer is None:
                raise NotOpenError(309, "this document was closed", self.path)
            code = call(handle.pointer, *arguments, array.ctypes.data, array.nbytes, ctypes.byref(rect),
                        ctypes.byref(error))
        if code != 0:
            raise error_for(code, error.text(), self.path)
        # The image is what the library says it wrote: a mask without stored pixels, for one, comes back
        # as an empty rectangle with nothing written, and the array's memory must not be handed out.
        height, width = max(rect.bottom - rect.top, 0), max(rect.right - rect.left, 0)
        if (height, width) != shape[:2]:
            lanes = shape[2:]
            array = array.reshape(-1)[:height * width * (lanes[0] if lanes else 1)].reshape((height, width) + lanes)
        return array, _rect(rect)

    def _decode_layer(self, index, bounds, options, dtype=np.uint8):
        shape = (max(bounds.bottom - bounds.top, 0), max(bounds.right - bounds.left, 0), 4)
        return self._decode(lib.LamivexDoc_DecodeLayer, shape, index, options, dtype=dtype)

    def _decode_mask(self, index, rect):
        shape = (max(rect.bottom - rect.top, 0), max(rect.right - rect.left, 0))
        return self._decode(lib.LamivexDoc_DecodeMask, shape, index)

    def _decode_merged(self, options, dtype=np.uint8):
        return self._decode(lib.LamivexDoc_DecodeMerged, (self.size[1], self.size[0], 4), options, dtype=dtype)

    def _channels(self, index):
        """(id, name, native plane) for each channel of layer index or of the merged image."""
        self._check_open()
        out = []
        handle = self._handle
        with handle.lock:
            if handle.pointer is None:
                raise NotOpenError(309, "this document was closed", self.path)
            count = lib.LamivexDoc_GetChannelCount(handle.pointer, index)
            if count < 0:
                raise error_for(-count, _library.result_text(-count), self.path)
            for k in range(count):
                channel = _library.Channel()
                code = lib.LamivexDoc_GetChannel(handle.pointer, index, k, ctypes.byref(channel))
                if code != 0:
                    raise error_for(code, _library.result_text(code), self.path)
                r = channel.rect
                kind = {16: np.uint16, 32: np.float32}.get(channel.depth, np.uint8)
                plane = np.empty((max(r.bottom - r.top, 0), max(r.right - r.left, 0)), kind)
                if plane.nbytes != channel.planeSize:
                    raise error_for(320, "the channel's plane is not the size of its rectangle", self.path)
                error = _library.Error()
                code = lib.LamivexDoc_DecodeChannel(handle.pointer, index, k, plane.ctypes.data, plane.nbytes,
                                                    ctypes.byref(error))
                if code != 0:
                    raise error_for(code, error.text(), self.path)
                out.append((channel.id, (channel.name or b"").decode("utf-8", "replace"), plane))
        return out

    def _crop(self, array, rect, crop):
        if crop is not None:
            array, rect = crop_image(array, rect, *self.size, crop)
        return Pixels(array, rect)


def _options(order):
    try:
        return _ORDERS[order]
    except (KeyError, TypeError):
        raise ValueError(f"order must be 'RGBA' or 'BGRA', not {order!r}") from None


def _check_crop(crop):
    if crop not in _CROPS:
        raise ValueError(f"crop must be None, 'canvas' or 'visible', not {crop!r}")


def _pil():
    from PIL import Image  # only when an image is asked for: PIL is optional
    return Image


def _is_buffer(source):
    try:
        memoryview(source).release()
        return True
    except TypeError:
        return False


def _buffer(source):
    """The bytes of a buffer (bytes, bytearray, memoryview, mmap ...) as an array over the same memory."""
    try:
        return np.frombuffer(source, np.uint8)
    except BufferError as error:
        raise ValueError(f"the document's bytes must be contiguous: {error}") from None
    except TypeError:
        raise TypeError("open() takes a path, a binary file object or the document's bytes, not "
                        f"{type(source).__name__}") from None


def _file_contents(source):
    """The rest of a binary file object, from where it stands; the file is left at its end. A plain file
    on disk is mapped rather than read: no copy (for a 149 MB document reading costs as much as decoding
    it) and, as for a path, the file must then not be shortened while the document is open. Anything
    else (BytesIO, a pipe, a compressed stream, whose fileno() is not its contents) is read."""
    if isinstance(getattr(source, "raw", source), io.FileIO):
        try:
            if hasattr(source, "flush"):
                source.flush()  # a write still in the file object's buffer is not in the file yet
            position = source.tell()
            mapped = mmap.mmap(source.fileno(), 0, access=mmap.ACCESS_READ)
        except (OSError, ValueError):  # not a regular file, or an empty one, which mmap refuses
            pass
        else:
            source.seek(0, os.SEEK_END)
            return np.frombuffer(mapped, np.uint8, offset=min(position, len(mapped)))
    data = source.read()
    if not isinstance(data, (bytes, bytearray)):
        raise TypeError("the file object must be opened in binary mode")
    return _buffer(data)


def _open_path(path, limits):
    pointer = ctypes.c_void_p()
    error = _library.Error()
    code = _library.open_file(_library.encode_path(path), ctypes.byref(limits), ctypes.byref(pointer),
                              ctypes.byref(error))
    if code == 100:
        # The system's own exception when it cannot open the file (FileNotFoundError, PermissionError,
        # IsADirectoryError ...), as open() would raise it.
        try:
            builtins.open(path, "rb").close()
        except OSError as system:
            raise system from None
        raise FileError(code, error.text(), path)
    if code != 0:
        raise error_for(code, error.text(), path)
    return pointer


def _open_memory(data, limits, path):
    pointer = ctypes.c_void_p()
    error = _library.Error()
    code = lib.LamivexDoc_OpenBytes(data.ctypes.data, data.nbytes, ctypes.byref(limits), ctypes.byref(pointer),
                                    ctypes.byref(error))
    if code != 0:
        raise error_for(code, error.text(), path)
    return pointer


def _read_layers(document, pointer, count):
    info = _library.Layer()
    reference = ctypes.byref(info)
    get = lib.LamivexDoc_GetLayer
    layers, parents = [], []
    for index in range(count):
        get(pointer, index, reference)  # cannot fail for an index below the count
        layers.append((Group if info.kind == 1 else Layer)(document, info))
        parents.append(info.parent)
    # A group follows its contents, so its children are appended bottom to top.
    for layer, parent in zip(layers, parents):
        if 0 <= parent < count and isinstance(layers[parent], Group):
            layer._parent = layers[parent]
            layers[parent]._children.append(layer)
    return layers


def open(source, max_dimension=MAX_DIMENSION, max_pixels=None):  # noqa: A001 - the name a reader expects
    """Opens a PSD document from a path (str or path-like), a binary file object (from where it stands;
    a file on disk is mapped, anything else read) or its bytes (bytes, bytearray, memoryview, mmap or any
    contiguous buffer, used in place: keep it unchanged while the document is open). Width and height
    above max_dimension (never above 30001) are refused. max_pixels is the pixel budget: a document whose
    canvas or any layer or mask has more pixels is refused (PlaneTooLargeError) before anything is
    allocated for it; None gives the library's default, about a gigapixel. Raises a LamivexError subclass
    when the library refuses the document, the system's OSError when it cannot open the path."""
    return Document(source, max_dimension, max_pixels)
