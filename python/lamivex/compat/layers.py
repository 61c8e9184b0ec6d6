"""psd-tools' layer classes over the native layers: the same names, kinds, attributes and methods, each a
thin map onto lamivex.Layer (which reads the file). Everything here is read-only: psd-tools' setters
raise NotImplementedError."""
import numpy as np

from . import pictures
from .box import Box
from .constants import BlendMode, ChannelID, ColorMode
from .effects import Effects
from .errors import read_only, translated
from .mask import Mask
from .shape import VectorMask
from .smart_object import SmartObject
from .values import wrap


# The colour channels psd-tools' numpy() takes of a layer, by mode (its topil() takes ColorMode.channels).
_NUMPY_CHANNELS = {ColorMode.BITMAP: 1, ColorMode.GRAYSCALE: 1, ColorMode.INDEXED: 3, ColorMode.RGB: 3,
                   ColorMode.CMYK: 4, ColorMode.MULTICHANNEL: 64, ColorMode.DUOTONE: 2, ColorMode.LAB: 3}


class Layer(Box):
    """What every layer has, as psd-tools' Layer."""

    __slots__ = ("_native", "_psd", "_parent", "_clip_layers", "_has_clip_target", "_mask", "_effects",
                 "_vector_mask")

    def __init__(self, psd, native, parent):
        self._native, self._psd, self._parent = native, psd, parent
        self._clip_layers = []
        self._has_clip_target = True
        self._mask = self._effects = self._vector_mask = False  # not looked at yet

    @translated
    def _structure(self, key):
        """The native reading of one of the layer's blocks, in psd-tools' value shapes, or None."""
        value = self._native.structure(key)
        return None if value is None else wrap(value)

    # -- description ----------------------------------------------------------------------------------
    @property
    def name(self):
        return self._native.name

    @name.setter
    def name(self, value):
        raise read_only("renaming a layer")

    @property
    def kind(self):
        """psd-tools' word: its class name in lower case without "layer" ("pixel", "type",
        "solidcolorfill", "levels" ...)."""
        return type(self).__name__.lower().replace("layer", "")

    @property
    def layer_id(self):
        """The stored layer id, -1 when none is stored (as psd-tools says)."""
        return self._native.layer_id or -1

    @property
    def visible(self):
        return self._native.visible

    @visible.setter
    def visible(self, value):
        raise read_only("showing or hiding a layer")

    def is_visible(self):
        return self._native.is_visible()

    @property
    def opacity(self):
        return self._native.opacity

    @opacity.setter
    def opacity(self, value):
        raise read_only("changing opacity")

    @property
    def fill_opacity(self):
        return self._native.fill_opacity

    @property
    def parent(self):
        return self._parent

    def is_group(self):
        return False

    @property
    def blend_mode(self):
        return BlendMode(self._native.blend_key.encode("latin-1"))

    @blend_mode.setter
    def blend_mode(self, value):
        raise read_only("changing the blend mode")

    @property
    def clipping_layer(self):
        return bool(self._native.clipping)

    @clipping_layer.setter
    def clipping_layer(self, value):
        raise read_only("changing clipping")

    @property
    def clip_layers(self):
        """The layers clipped to this one, bottom to top."""
        return self._clip_layers

    def has_clip_layers(self):
        return bool(self._clip_layers)

    # -- bounds ---------------------------------------------------------------------------------------
    @property
    def bbox(self):
        return tuple(self._native.bbox)

    @Box.left.setter
    def left(self, value):
        raise read_only("moving a layer")

    @Box.top.setter
    def top(self, value):
        raise read_only("moving a layer")

    @property
    def offset(self):
        return self.left, self.top

    @offset.setter
    def offset(self, value):
        raise read_only("moving a layer")

    # -- what it carries ------------------------------------------------------------------------------
    def has_pixels(self):
        """True when the layer stores colour of its own (topil() gives an image)."""
        return any(channel >= 0 and stored > 2 for channel, stored in self._native.channels_stored)

    def _has_transparency(self):
        return any(channel == ChannelID.TRANSPARENCY_MASK for channel, _ in self._native.channels_stored)

    def has_mask(self):
        return self._native.mask is not None

    @property
    def mask(self):
        """The user mask (lamivex.compat.Mask), or None."""
        if self._mask is False:
            self._mask = Mask(self, self._native.mask) if self._native.mask is not None else None
        return self._mask

    def has_vector_mask(self):
        """True when the layer stores a vector mask (on or off: see vector_mask.disabled)."""
        return any(key in ("vmsk", "vsms") for key in self._native.block_keys)

    @property
    def vector_mask(self):
        """The vector mask (lamivex.compat.shape.VectorMask), or None."""
        if self._vector_mask is False:
            self._vector_mask = None
            for key in ("vmsk", "vsms"):
                if key in self._native.block_keys:
                    self._vector_mask = VectorMask(self._native.structure(key))
                    break
        return self._vector_mask

    def has_effects(self):
        """True when the effects' master switch is on and at least one effect is on."""
        return any(key in _EFFECT_KEYS for key in self._native.block_keys) and \
            bool(self.effects.enabled and len(self.effects))

    @property
    def effects(self):
        """The layer's effects that are on (Effects: iterable, enabled, scale, find(name))."""
        if self._effects is False:
            keys = self._native.block_keys
            data = next((self._structure(key) for key in _EFFECT_KEYS if key in keys), None)
            self._effects = Effects(data)
        return self._effects

    # -- pixels ---------------------------------------------------------------------------------------
    def _rgb8(self):
        """8-bit RGB: the native RGBA decode serves numpy() and topil() in one call."""
        document = self._psd._native
        return document.depth == 8 and document.color_mode == ColorMode.RGB

    def _planes(self, count):
        """psd-tools' reading of the layer's channels: its colour planes (channels 0, 1 ... that store
        pixels, in stored order, at most count) and its transparency plane or None, native; None when it
        stores no colour."""
        table = self._native.channels_stored
        colors = [k for k, stored in table if k >= 0 and stored > 2][:count]
        if not colors or self.width <= 0 or self.height <= 0:
            return None
        stored = self._native.channels()
        shape = any(k == ChannelID.TRANSPARENCY_MASK and size > 2 for k, size in table)
        return [stored[k] for k in colors], stored[ChannelID.TRANSPARENCY_MASK] if shape else None

    @translated
    def numpy(self, channel=None, real_mask=True):
        """The layer's pixels as float32, (height, width, channels), as psd-tools gives them: the colour
        channels in the document's own space (0..1 of the stored range; 32-bit documents as stored) and
        the transparency, the mask not applied; channel "color", "shape" (the transparency) or "mask" for
        one part. None when the layer has no pixels."""
        if channel == "mask":
            mask = self.mask
            array = None if mask is None else mask._native.numpy()
            return None if array is None else pictures.floats(array)[:, :, None]
        if channel not in (None, "color", "shape", "alpha"):
            raise ValueError(f"channel must be None, 'color', 'shape' or 'mask', not {channel!r}")
        if self._rgb8():
            rgba = self._native.numpy(apply_mask=False)
            if rgba is None:
                return None
            if channel == "color":
                return pictures.floats(rgba[:, :, :3])
            if not self._has_transparency():
                return None if channel is not None else pictures.floats(rgba[:, :, :3])
            return pictures.floats(rgba[:, :, 3:4] if channel is not None else rgba)
        found = self._planes(_NUMPY_CHANNELS.get(self._psd.color_mode, 3))
        if found is None:
            return None
        colors, shape = found
        depth = self._psd.depth
        if channel == "color" or (shape is None and channel is None):
            return np.stack([pictures.plane_floats(plane, depth) for plane in colors], axis=2)
        if shape is None:
            return None
        if channel is not None:
            return pictures.plane_floats(shape, depth)[:, :, None]
        return np.stack([pictures.plane_floats(plane, depth) for plane in colors + [shape]], axis=2)

    @translated
    def topil(self, channel=None, apply_icc=False):
        """The layer's pixels as a PIL image in the document's mode as psd-tools makes it ("RGB", "L",
        "CMYK", "LAB"; "RGBA" and "LA" with transparency; 8 bits a channel), the mask not applied;
        channel: one channel as an "L" image (0, 1, 2 ..., or ChannelID.TRANSPARENCY_MASK,
        USER_LAYER_MASK). None when there are none."""
        if channel is not None and channel in (ChannelID.USER_LAYER_MASK, ChannelID.REAL_USER_LAYER_MASK):
            return None if self.mask is None else self.mask.topil()
        if self._rgb8():
            rgba = self._native.numpy(apply_mask=False)
            if rgba is None:
                return None
            if channel == ChannelID.TRANSPARENCY_MASK:
                return pictures.image(rgba[:, :, 3]) if self._has_transparency() else None
            if channel is not None:
                return pictures.image(rgba[:, :, int(channel)])
            return pictures.image(rgba) if self._has_transparency() else pictures.rgb_image(rgba)
        depth = self._psd.depth
        if channel is not None:
            plane = self._native.channels().get(int(channel)) if self.width > 0 and self.height > 0 else None
            return None if plane is None or plane.size == 0 else pictures.image(pictures.plane_bytes(plane, depth))
        found = self._planes(ColorMode.channels(self._psd.color_mode))
        if found is None:
            return None
        colors, shape = found
        mode = pictures.pil_mode(self._psd.color_mode)
        if len(colors) < ColorMode.channels(self._psd.color_mode):
            raise ValueError(f"the layer stores {len(colors)} colour channels, {mode} has "
                             f"{ColorMode.channels(self._psd.color_mode)}")
        array = np.stack([pictures.plane_bytes(plane, depth) for plane in colors], axis=2)
        if mode == "CMYK":
            array = 255 - array  # stored as ink left out, as PIL's CMYK is not
        if shape is not None and mode in ("L", "RGB"):
            array = np.concatenate([array, pictures.plane_bytes(shape, depth)[:, :, None]], axis=2)
            mode += "A"
        return pictures.mode_image(array, mode)

    def composite(self, viewport=None, force=False, color=1.0, alpha=0.0, layer_filter=None,
                  apply_icc=False):
        """The layer as it looks in the document, alone (its mask, opacity and clipped layers), as a PIL
        image of viewport (default its bbox), None when there is nothing to draw."""
        return self._psd._composite_layer(self, viewport, color, alpha, layer_filter)

    # -- the rest -------------------------------------------------------------------------------------
    def __repr__(self):
        width, height = self.size
        return "%s(%r%s%s%s%s)" % (type(self).__name__, self.name,
                                   f" size={width}x{height}" if width > 0 and height > 0 else "",
                                   "" if self.visible else " invisible", " mask" if self.has_mask() else "",
                                   " effects" if self.has_effects() else "")


class GroupMixin:
    """Iteration, indexing, descendants and search, shared by groups and the document."""

    __slots__ = ()

    def __len__(self):
        return len(self._layers)

    def __iter__(self):
        return iter(self._layers)

    def __getitem__(self, key):
        return self._layers[key]

    def __setitem__(self, key, value):
        raise read_only("changing the layer structure")

    def __delitem__(self, key):
        raise read_only("changing the layer structure")

    def append(self, layer):
        raise read_only("changing the layer structure")

    def extend(self, layers):
        raise read_only("changing the layer structure")

    def descendants(self, include_clip=True):
        """Every layer inside, a group followed by its contents; with include_clip (psd-tools' default) a
        clipped layer comes again after the layer it clips to."""
        for layer in self:
            yield layer
            if layer.is_group():
                yield from layer.descendants(include_clip)
            if include_clip:
                yield from layer._clip_layers

    def find(self, name):
        """The first layer inside of that name, or None."""
        return next(self.findall(name), None)

    def findall(self, name):
        """Every layer inside of that name."""
        return (layer for layer in self.descendants(include_clip=False) if layer.name == name)


class Group(GroupMixin, Layer):
    """A folder of layers."""

    __slots__ = ("_layers",)

    def __init__(self, psd, native, parent):
        super().__init__(psd, native, parent)
        self._layers = []

    def is_group(self):
        return True

    def has_pixels(self):
        return False

    def numpy(self, channel=None, real_mask=True):
        return None if channel != "mask" else Layer.numpy(self, channel)

    def topil(self, channel=None, apply_icc=False):
        return None if channel is None else Layer.topil(self, channel)

    def composite(self, viewport=None, force=False, color=1.0, alpha=0.0, layer_filter=None,
                  apply_icc=False):
        return self._psd._composite_layer(self, viewport, color, alpha, layer_filter)


class Artboard(Group):
    """A group with a rectangle of its own, which is its box."""

    __slots__ = ()

    @property
    def bbox(self):
        data = next((self._structure(key) for key in ("artb", "abdd", "abd2") if key in self._native.block_keys),
                    None)
        rect = (data or {}).get("artboardRect") or {}
        return tuple(int(rect.get(side, 0)) for side in ("Left", "Top ", "Rght", "Btom"))


class PixelLayer(Layer):
    __slots__ = ()


class TypeLayer(Layer):
    """A text layer: its text, the text engine's styling (engine_dict, resource_dict,
    document_resources), transform and warp."""

    __slots__ = ("_data",)

    def __init__(self, psd, native, parent):
        super().__init__(psd, native, parent)
        self._data = False

    @property
    def _type_tool(self):
        if self._data is False:
            self._data = self._structure("TySh") if "TySh" in self._native.block_keys else None
        return self._data

    @property
    def text(self):
        """The text; Photoshop ends lines with "\\r"."""
        data = self._type_tool
        return str(data["text"].get("Txt ", "")).rstrip("\0") if data else ""

    @property
    def transform(self):
        data = self._type_tool
        return tuple(float(v) for v in data["transform"]) if data else None

    @property
    def _engine_data(self):
        data = self._type_tool
        return data["text"].get("EngineData") if data else None

    @property
    def engine_dict(self):
        return (self._engine_data or {}).get("EngineDict")

    @property
    def resource_dict(self):
        return (self._engine_data or {}).get("ResourceDict")

    @property
    def document_resources(self):
        return (self._engine_data or {}).get("DocumentResources")

    @property
    def warp(self):
        data = self._type_tool
        return data["warp"] if data else None


def _canvas_box(layer, box):
    width, height = layer._psd.size
    return tuple(int(round(v * scale)) for v, scale in zip(box, (width, height, width, height)))


class ShapeLayer(Layer):
    """A layer drawn from a path. Without stored pixels its box is that of its live shapes, else of its
    vector mask, as psd-tools computes it."""

    __slots__ = ()

    @property
    def bbox(self):
        if self.has_pixels():
            return tuple(self._native.bounds)
        origination = (self._structure("vogk") if "vogk" in self._native.block_keys else None) or {}
        shapes = [] if origination.get("keyShapeInvalidated") else origination.get("keyDescriptorList") or []
        if shapes and not any(shape.get("keyShapeInvalidated") for shape in shapes):
            boxes = []
            for shape in shapes:
                box = shape.get("keyOriginShapeBBox")
                boxes.append(tuple(float(box[side]) for side in ("Left", "Top ", "Rght", "Btom")) if box else
                             (0, 0, 0, 0))
            lefts, tops, rights, bottoms = zip(*boxes)
            return int(min(lefts)), int(min(tops)), int(max(rights)), int(max(bottoms))
        if self.vector_mask is not None:
            return _canvas_box(self, self.vector_mask.bbox)
        return 0, 0, 0, 0


class SmartObjectLayer(Layer):
    """A layer that places a file; smart_object gives the file."""

    __slots__ = ()

    @property
    def smart_object(self):
        return SmartObject(self)


class FillLayer(Layer):
    """A fill (solid colour, gradient, pattern): without stored pixels it covers the canvas."""

    __slots__ = ()

    @property
    def bbox(self):
        left, top, right, bottom = self._native.bounds
        width, height = self._psd.size
        return left, top, right or width, bottom or height

    @property
    def data(self):
        key = _FILL_KEYS.get(type(self))
        return self._structure(key) if key else None


class AdjustmentLayer(Layer):
    __slots__ = ()


class SolidColorFill(FillLayer):
    __slots__ = ()


class PatternFill(FillLayer):
    __slots__ = ()


class GradientFill(FillLayer):
    __slots__ = ()


def _adjustment(name):
    return type(name, (AdjustmentLayer,), {"__slots__": (), "__module__": __name__})


BrightnessContrast = _adjustment("BrightnessContrast")
Curves = _adjustment("Curves")
Exposure = _adjustment("Exposure")
Levels = _adjustment("Levels")
Vibrance = _adjustment("Vibrance")
HueSaturation = _adjustment("HueSaturation")
ColorBalance = _adjustment("ColorBalance")
BlackAndWhite = _adjustment("BlackAndWhite")
PhotoFilter = _adjustment("PhotoFilter")
ChannelMixer = _adjustment("ChannelMixer")
ColorLookup = _adjustment("ColorLookup")
Invert = _adjustment("Invert")
Posterize = _adjustment("Posterize")
Threshold = _adjustment("Threshold")
SelectiveColor = _adjustment("SelectiveColor")
GradientMap = _adjustment("GradientMap")

_FILL_KEYS = {SolidColorFill: "SoCo", PatternFill: "PtFl", GradientFill: "GdFl"}

# The native kind words and the classes they become; a fill or an adjustment is the class of the first
# of these blocks it carries, in psd-tools' order (one it does not know is a pixel layer, as there).
CLASSES = {"pixel": PixelLayer, "group": Group, "type": TypeLayer, "shape": ShapeLayer,
           "smartobject": SmartObjectLayer}
_BY_BLOCK = (("SoCo", SolidColorFill), ("PtFl", PatternFill), ("GdFl", GradientFill), ("CgEd", BrightnessContrast),
             ("curv", Curves), ("expA", Exposure), ("levl", Levels), ("vibA", Vibrance), ("hue2", HueSaturation),
             ("blnc", ColorBalance), ("blwh", BlackAndWhite), ("phfl", PhotoFilter), ("mixr", ChannelMixer),
             ("clrL", ColorLookup), ("nvrt", Invert), ("post", Posterize), ("thrs", Threshold),
             ("selc", SelectiveColor), ("grdm", GradientMap))
_ARTBOARD_KEYS = ("artb", "abdd", "abd2")
# The blocks that hold a layer's effects (a group's in "lfxs"), the first found is read.
_EFFECT_KEYS = ("lfx2", "lmfx", "lfxs")


def class_of(native):
    """The psd-tools class of a native layer."""
    kind = native.kind
    if kind in ("fill", "adjustment"):
        keys = native.block_keys
        return next((cls for key, cls in _BY_BLOCK if key in keys), PixelLayer)
    if kind == "group" and any(key in _ARTBOARD_KEYS for key in native.block_keys):
        return Artboard
    return CLASSES.get(kind, PixelLayer)
