"""psd-tools' PSDImage over lamivex.Document: open, the layer tree, the merged image and the composite."""
import numpy as np

import io

from .. import document as _document
from . import layers as _layers
from . import pictures
from .constants import BlendMode, ChannelID, ColorMode, Resource
from .errors import read_only, translated
from .image_resources import ImageResources


class PSDImage(_layers.GroupMixin):
    """An open document, read-only, with psd-tools' interface. PSDImage.open(path or binary file)."""

    __slots__ = ("_native", "_tree", "_resources", "__weakref__")

    def __init__(self, native):
        self._native = native
        self._tree = None  # the layers are made when first asked for
        self._resources = None

    @property
    def _layers(self):
        if self._tree is None:
            self._tree = _tree(self, self._native)
        return self._tree

    @classmethod
    @translated
    def open(cls, fp, **kwargs):
        """Opens a document from a path or a binary file object (psd-tools' encoding= is accepted: names
        are read as their writer meant them)."""
        unknown = set(kwargs) - {"encoding"}
        if unknown:
            raise TypeError(f"open() got an unexpected keyword argument {sorted(unknown)[0]!r}")
        return cls(_document.open(fp))

    @classmethod
    def new(cls, *args, **kwargs):
        raise read_only("making a new document")

    @classmethod
    def frompil(cls, *args, **kwargs):
        raise read_only("making a document from a picture")

    def save(self, *args, **kwargs):
        raise read_only("saving a document")

    def close(self):
        """Closes the document (psd-tools keeps none open; here the file stays mapped until then or until
        the document is collected)."""
        self._native.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- the document as a group ----------------------------------------------------------------------
    @property
    def name(self):
        return "Root"

    @property
    def kind(self):
        return "psdimage"

    @property
    def visible(self):
        return True

    def is_visible(self):
        return True

    @property
    def parent(self):
        return None

    def is_group(self):
        return True

    @property
    def blend_mode(self):
        return BlendMode.PASS_THROUGH

    @property
    def left(self):
        return 0

    @property
    def top(self):
        return 0

    @property
    def right(self):
        return self.width

    @property
    def bottom(self):
        return self.height

    @property
    def width(self):
        return self._native.width

    @property
    def height(self):
        return self._native.height

    @property
    def size(self):
        return self.width, self.height

    @property
    def offset(self):
        return 0, 0

    @property
    def viewbox(self):
        return 0, 0, self.width, self.height

    @property
    def bbox(self):
        """The union of the boxes of the visible layers, the canvas when there are none."""
        boxes = [layer.bbox for layer in self if layer.is_visible() and layer.bbox != (0, 0, 0, 0)]
        if not boxes:
            return self.viewbox
        lefts, tops, rights, bottoms = zip(*boxes)
        return min(lefts), min(tops), max(rights), max(bottoms)

    # -- the file -------------------------------------------------------------------------------------
    @property
    def color_mode(self):
        return ColorMode(self._native.color_mode)

    @property
    def depth(self):
        return self._native.depth

    @property
    def version(self):
        """1 for PSD, 2 for PSB."""
        return self._native.version

    @property
    def channels(self):
        return self._native.channels

    def has_preview(self):
        """False when the writer says the stored merged image is a blank placeholder."""
        return self._native.has_preview()

    @property
    def image_resources(self):
        """The image resources: get_data(Resource.RESOLUTION_INFO), ICC_PROFILE, SLICES ... as psd-tools
        gives them."""
        if self._resources is None:
            self._resources = ImageResources(self._native)
        return self._resources

    def has_thumbnail(self):
        return any(key in self.image_resources for key in (Resource.THUMBNAIL_RESOURCE,
                                                           Resource.THUMBNAIL_RESOURCE_PS4))

    @translated
    def thumbnail(self):
        """The thumbnail Photoshop stores, as a PIL image, or None."""
        from PIL import Image
        for key, order in ((Resource.THUMBNAIL_RESOURCE, "RGB"), (Resource.THUMBNAIL_RESOURCE_PS4, "BGR")):
            thumbnail = self.image_resources.get_data(key)
            if thumbnail is None:
                continue
            if thumbnail.fmt == 1:
                return Image.open(io.BytesIO(thumbnail.data))
            return Image.frombytes("RGB", (thumbnail.width, thumbnail.height), thumbnail.data, "raw",
                                   order, thumbnail.widthbytes)
        return None

    def _has_transparency(self):
        """Photoshop's rule, as the native package reads it (psd-tools guesses from the channel count)."""
        return self._native.merged_transparency

    def _rgb8(self):
        native = self._native
        return native.depth == 8 and native.color_mode == ColorMode.RGB and \
            native.channels == 3 + int(native.merged_transparency)

    # -- pixels ---------------------------------------------------------------------------------------
    @translated
    def topil(self, channel=None, apply_icc=False):
        """The stored merged image as a PIL image in psd-tools' mode for the document ("RGB", "L", "CMYK",
        "LAB", "P", "1"; "RGBA" and "LA" with transparency, the white matte taken out; 8 bits a channel),
        None when has_preview() is False; channel: one channel as an "L" image."""
        if not self.has_preview():
            return None
        if self._rgb8() and channel is None:
            array = self._native.numpy()
            return pictures.image(array) if self._has_transparency() else pictures.rgb_image(array)
        native = self._native
        colors = native.color_channels
        if channel == ChannelID.TRANSPARENCY_MASK:
            if not self._has_transparency():
                return None
            channel = colors
        if channel is not None:
            return pictures.image(pictures.plane_bytes(_planes(native)[int(channel)], self.depth))
        mode = pictures.pil_mode(self.color_mode)
        if self.color_mode == ColorMode.BITMAP:
            from PIL import Image
            return Image.fromarray(_planes(native)[0] == 0, "1")  # stored 1 is black
        if self.color_mode == ColorMode.INDEXED:
            return _indexed_image(native)
        count = 1 if mode == "L" else colors
        planes = _planes(native)
        array = np.stack([pictures.plane_bytes(planes[k], self.depth) for k in range(count)], axis=2)
        if mode == "CMYK":
            array = 255 - array  # stored as ink left out, as PIL's CMYK is not
        if self._has_transparency() and mode in ("L", "RGB"):
            alpha = pictures.plane_bytes(planes[colors], self.depth)
            array = np.concatenate([pictures.unmatte_bytes(array, alpha), alpha[:, :, None]], axis=2)
            mode += "A"
        return pictures.mode_image(array, mode)

    @translated
    def numpy(self, channel=None):
        """The stored merged image as float32, (height, width, channels), as psd-tools gives it: every
        channel the document stores (colour, transparency, alpha and spot channels) in its own space, 0..1
        of the stored range (32-bit documents as stored; indexed colour as RGB), the white matte taken
        out of the colour where it has transparency; channel "color", "shape" (its transparency: ones
        when it has none) or "mask" (ones)."""
        if channel == "mask":
            return np.ones((self.height, self.width, 1), np.float32)
        if channel == "shape" and not self._has_transparency():
            return np.ones((self.height, self.width, 1), np.float32)
        if channel not in (None, "color", "shape"):
            raise ValueError(f"channel must be None, 'color', 'shape' or 'mask', not {channel!r}")
        colors = 3 if self.color_mode == ColorMode.INDEXED else self._native.color_channels
        array = self._merged()
        if channel == "shape":
            return array[:, :, colors:colors + 1]
        if channel == "color":
            return array[:, :, :colors] if self.color_mode != ColorMode.MULTICHANNEL else array
        return array

    def _merged(self):
        native = self._native
        if self._rgb8():
            array = native.numpy()
            return pictures.floats(array if self._has_transparency() else array[:, :, :3])
        if self.color_mode == ColorMode.INDEXED:
            return pictures.floats(native.numpy()[:, :, :3])  # through the colour table
        array = np.stack([pictures.plane_floats(plane, self.depth) for plane in _planes(native)], axis=2)
        colors = native.color_channels
        # The matte is white, 1 in every channel's stored range of these modes (CMYK stores ink left out).
        if self._has_transparency() and self.color_mode in (ColorMode.RGB, ColorMode.GRAYSCALE, ColorMode.CMYK,
                                                             ColorMode.DUOTONE):
            pictures.unmatte(array[:, :, :colors], array[:, :, colors:colors + 1])
        return array

    @translated
    def composite(self, viewport=None, force=False, color=1.0, alpha=0.0, layer_filter=None,
                  ignore_preview=False, apply_icc=False):
        """The document as a PIL image. As psd-tools: the stored merged image when there is one, unless
        ignore_preview, force or layer_filter asks for the layers to be composited; layer_filter (a
        function of a layer) chooses the layers and groups drawn, default is_visible(); viewport a box
        (left, top, right, bottom) of the canvas; color and alpha the backdrop (see the mapping page)."""
        if not (ignore_preview or force or layer_filter) and self.has_preview():
            image = self.topil()
            return image if viewport is None else image.crop(tuple(viewport))
        # The default filter, is_visible(), is what the native composite draws by itself.
        hide, show = _filtered(self, layer_filter) if layer_filter else (None, None)
        rgba = self._native.composite(hide=hide, show=show).numpy()
        rgba = _view(rgba, (0, 0, self.width, self.height), viewport or self.viewbox)
        opaque = not force and self.has_preview() and not self._has_transparency()
        return _finish(rgba, color, alpha, opaque)

    def _composite_layer(self, layer, viewport, color, alpha, layer_filter):
        """One layer or group alone, with its mask, opacity and clipped layers, cropped to viewport."""
        chosen = {id(layer)} | {id(clipped) for clipped in layer.clip_layers}
        if layer.is_group():
            chosen |= {id(inner) for inner in layer.descendants()}
        keep = layer_filter or _layers.Layer.is_visible
        show, hide = [], []
        for other in self.descendants(include_clip=False):
            inside = id(other) in chosen
            above = other.is_group() and _contains(other, layer)
            (show if above or (inside and keep(other)) else hide).append(other._native)
        rgba = self._native.composite(hide=hide, show=show).numpy()
        viewport = viewport or layer.bbox
        if tuple(viewport) == (0, 0, 0, 0):
            viewport = self.viewbox  # as psd-tools does for a layer or group with an empty box
        return _finish(_view(rgba, (0, 0, self.width, self.height), viewport), color, alpha, False)

    def __repr__(self):
        return "%s(mode=%s size=%dx%d depth=%d channels=%d)" % (
            type(self).__name__, self.color_mode, self.width, self.height, self.depth, self.channels)


def _planes(native):
    """The merged image's channels as stored (native planes), in file order."""
    return [plane for _, plane in native.merged_channels()]


def _indexed_image(native):
    """An indexed document's merged image as psd-tools gives it: mode "P", the stored indexes, and the
    colour table as the native decode applies it (entries no pixel uses stay black)."""
    from PIL import Image
    indexes = _planes(native)[0]
    rgb = native.numpy()[:, :, :3].reshape(-1, 3)
    palette = np.zeros((256, 3), np.uint8)
    palette[indexes.reshape(-1)] = rgb
    image = Image.fromarray(indexes, "P")
    image.putpalette(palette.tobytes())
    return image


def _tree(psd, native):
    """The compat layers of a document in psd-tools' shape (top-level layers, each group's list), with
    their clipping lists."""
    made = {}
    top = []
    for layer in native.descendants():  # a group before its contents, so parents are made first
        parent = made.get(id(layer.parent), psd)
        made[id(layer)] = _layers.class_of(layer)(psd, layer, parent)
        (top if parent is psd else parent._layers).append(made[id(layer)])
    _clip(top)
    for layer in made.values():
        if layer.is_group():
            _clip(layer._layers)
    return top


def _clip(layers):
    """psd-tools' clipping lists: each clipped layer belongs to the first non-clipped layer below it; the
    clipped layers at the bottom of a group have no base and are drawn as ordinary layers."""
    stack = []
    for layer in reversed(layers):
        if layer.clipping_layer:
            stack.append(layer)
        else:
            layer._clip_layers = stack[::-1]
            stack = []
    for layer in stack:
        layer._has_clip_target = False


def _contains(group, layer):
    parent = layer.parent
    while parent is not None and not isinstance(parent, PSDImage):
        if parent is group:
            return True
        parent = parent.parent
    return False


def _filtered(psd, keep):
    """Native hide and show lists for psd-tools' layer filter: a layer or group is drawn when it and every
    group above it pass the filter, whatever its own visibility."""
    hide, show = [], []

    def walk(layers):
        for layer in layers:
            if keep(layer):
                show.append(layer._native)
                if layer.is_group():
                    walk(layer)
            else:
                hide.append(layer._native)

    walk(psd)
    return hide, show


def _view(rgba, box, viewport):
    """The part of an image covering box that falls in viewport, transparent where it does not reach
    (the image itself when viewport is box)."""
    left, top, right, bottom = (int(v) for v in viewport)
    if (left, top, right, bottom) == tuple(box):
        return rgba
    out = np.zeros((max(bottom - top, 0), max(right - left, 0), 4), np.uint8)
    x0, y0, x1, y1 = max(left, box[0]), max(top, box[1]), min(right, box[2]), min(bottom, box[3])
    if x1 > x0 and y1 > y0:
        out[y0 - top:y1 - top, x0 - left:x1 - left] = rgba[y0 - box[1]:y1 - box[1], x0 - box[0]:x1 - box[0]]
    return out


def _finish(rgba, color, alpha, opaque):
    """psd-tools' result image from a composite of ours (an array of our own, changed in place): RGBA on
    a transparent backdrop whose colour shows where nothing is drawn; on an opaque backdrop (alpha 1)
    the image flattened on it; "RGB" for a document without transparency when its stored image stands
    for it."""
    if rgba.size == 0:
        return None
    values = (color,) * 3 if isinstance(color, (int, float)) else tuple(color)[:3]
    backdrop = np.array([min(255, max(0, round(float(v) * 255))) for v in values], np.uint8)
    alpha = float(alpha)
    if alpha > 0:
        a = rgba[:, :, 3:4].astype(np.float64) / 255
        under = alpha * (1 - a)
        total = a + under
        rgb = np.where(total > 0, (rgba[:, :, :3] * a + backdrop * under) / np.maximum(total, 1e-12), backdrop)
        rgba = np.concatenate([np.rint(rgb).astype(np.uint8), np.rint(total * 255).astype(np.uint8)], axis=2)
    else:
        # Pixels as 32-bit words, alpha in the high byte: those with alpha 0 take the backdrop's colour.
        words = rgba.reshape(-1).view("<u4")
        if words.size and words.min() < (1 << 24):  # most documents have none: one quick pass finds out
            np.putmask(words, words < (1 << 24), int.from_bytes(bytes(backdrop), "little"))
    return pictures.rgb_image(rgba) if opaque else pictures.image(rgba)
