# psd-tools' "Exporting data to PIL" and "Exporting data to NumPy": the merged image, every layer's
# pixels and masks, as images and as arrays (printed as their shape, mode and a checksum of the values).
import sys

import numpy as np
from psd_tools import PSDImage
from psd_tools.constants import ChannelID


def digest(array):
    return None if array is None else (array.shape, str(array.dtype), round(float(np.asarray(array, np.float64).sum()), 1))


psd = PSDImage.open(sys.argv[1])
image = psd.topil()
print(image.mode, image.size, digest(np.asarray(image)))
print(digest(psd.numpy()), digest(psd.numpy("color")), digest(psd.numpy("shape")))
for layer in psd.descendants():
    if layer.is_group():
        continue
    layer_image = layer.topil()
    if layer_image is None:
        print(layer.name, "no pixels")
        continue
    print(layer.name, layer_image.mode, layer_image.size, digest(np.asarray(layer_image)))
    print("  red", digest(np.asarray(layer.topil(0))), "alpha",
          digest(np.asarray(layer.topil(ChannelID.TRANSPARENCY_MASK)) if layer.topil(ChannelID.TRANSPARENCY_MASK) else None))
    print("  numpy", digest(layer.numpy()), digest(layer.numpy("color")), digest(layer.numpy("shape")))
    if layer.mask is not None and layer.mask.width and layer.mask.height:
        mask = layer.mask.topil()
        print("  mask", mask.mode, mask.size, digest(np.asarray(mask)), digest(layer.numpy("mask")))
