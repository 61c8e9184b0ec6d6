# psd-tools' compositing calls: the stored preview, forced compositing, a layer filter, a viewport,
# each layer composited alone (printed as mode and size: the two compositors draw differently).
import sys

from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
print(psd.composite().mode, psd.composite().size)
image = psd.composite(force=True)
print(image.mode, image.size)
image = psd.composite(layer_filter=lambda layer: layer.is_visible())
print(image.mode, image.size)
image = psd.composite(ignore_preview=True)
print(image.mode, image.size)
image = psd.composite(viewport=(0, 0, psd.width // 2, psd.height // 2), force=True)
print(image.mode, image.size)
for layer in psd.descendants():
    image = layer.composite()
    print(layer.name, None if image is None else (image.mode, image.size))
