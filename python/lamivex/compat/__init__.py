"""psd-tools' reading API on Lamivex: change `from psd_tools import PSDImage` to
`from lamivex.compat import PSDImage` and a script that reads and composites documents runs unchanged.

    from lamivex.compat import PSDImage
    psd = PSDImage.open("example.psd")
    psd.composite().save("example.png")
    for layer in psd.descendants():
        print(layer.kind, layer.name, layer.bbox, layer.blend_mode)

Everything is a map onto lamivex.Document and its layers; writing and editing raise NotImplementedError.
docs/compat.md lists every psd-tools name and what it maps to.
"""
from .constants import BlendMode, ChannelID, ColorMode, Resource
from .layers import (AdjustmentLayer, Artboard, BlackAndWhite, BrightnessContrast, ChannelMixer, ColorBalance,
                     ColorLookup, Curves, Exposure, FillLayer, GradientFill, GradientMap, Group, HueSaturation,
                     Invert, Layer, Levels, PatternFill, PhotoFilter, PixelLayer, Posterize, SelectiveColor,
                     ShapeLayer, SmartObjectLayer, SolidColorFill, Threshold, TypeLayer, Vibrance)
from .mask import Mask
from .psd_image import PSDImage

__all__ = ["PSDImage", "BlendMode", "ChannelID", "ColorMode", "Resource", "Mask", "Layer", "Group", "Artboard",
           "PixelLayer", "TypeLayer", "ShapeLayer", "SmartObjectLayer", "FillLayer", "AdjustmentLayer",
           "SolidColorFill", "PatternFill", "GradientFill", "BrightnessContrast", "Curves", "Exposure", "Levels",
           "Vibrance", "HueSaturation", "ColorBalance", "BlackAndWhite", "PhotoFilter", "ChannelMixer",
           "ColorLookup", "Invert", "Posterize", "Threshold", "SelectiveColor", "GradientMap"]
