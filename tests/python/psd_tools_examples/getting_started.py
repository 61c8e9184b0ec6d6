# psd-tools' "Getting started": open, save the composite, each top-level layer's composite.
import os
import sys

from psd_tools import PSDImage

psd = PSDImage.open(sys.argv[1])
out = sys.argv[2]
psd.composite().save(os.path.join(out, "example.png"))
for layer in psd:
    print(layer)
    layer_image = layer.composite()
    if layer_image is not None:
        layer_image.save(os.path.join(out, "%s.png" % layer.name.replace("/", "_")))
        print(" ", layer_image.size)
print(sorted(os.listdir(out)))
