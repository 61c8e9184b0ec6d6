# psd-tools' blend mode example: comparing a layer's mode with the constants.
import sys

from psd_tools import PSDImage
from psd_tools.constants import BlendMode

psd = PSDImage.open(sys.argv[1])
for layer in psd.descendants():
    if layer.blend_mode == BlendMode.NORMAL:
        print(layer.name, "normal")
    elif layer.blend_mode == BlendMode.PASS_THROUGH:
        print(layer.name, "pass through")
    else:
        print(layer.name, layer.blend_mode.name, layer.blend_mode.value)
