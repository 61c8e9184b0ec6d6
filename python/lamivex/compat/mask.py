"""psd-tools' Mask over the native user mask."""
from typing import NamedTuple

from . import pictures
from .box import Box
from .errors import translated


class MaskFlags(NamedTuple):
    """The mask's flag bits under psd-tools' names."""
    pos_relative_to_layer: bool
    mask_disabled: bool
    invert_mask: bool
    user_mask_from_render: bool
    parameters_applied: bool

    @classmethod
    def of(cls, bits):
        return cls(*(bool(bits >> bit & 1) for bit in range(5)))


class MaskParameters(NamedTuple):
    user_mask_density: object
    user_mask_feather: object
    vector_mask_density: object
    vector_mask_feather: object


class Mask(Box):
    """A layer's user mask: its rectangle, the value outside it, whether it is disabled, its pixels."""

    __slots__ = ("_layer", "_native")

    def __init__(self, layer, native):
        self._layer, self._native = layer, native

    @property
    def background_color(self):
        return self._native.default_color

    @property
    def bbox(self):
        return tuple(self._native.rect)

    @property
    def disabled(self):
        return not self._native.enabled

    @property
    def flags(self):
        return MaskFlags.of(self._native.flags)

    @property
    def real_flags(self):
        return None

    @property
    def parameters(self):
        """Density and feather where the file stores them, else None."""
        density, feather = self._native.density, self._native.feather
        if density == 255 and feather is None:
            return None
        return MaskParameters(density, feather, None, None)

    @translated
    def topil(self, real=True, **kwargs):
        """The mask's pixels as a PIL image of mode "L", or None when its rectangle is empty."""
        array = self._native.numpy()
        return None if array is None else pictures.image(array)

    def __repr__(self):
        return "Mask(offset=(%d,%d) size=%dx%d)" % (self.left, self.top, self.width, self.height)
