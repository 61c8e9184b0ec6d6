# psd-tools' "Working with PSD document" and "Working with Layers": iteration, indexing, groups, kinds,
# and the attributes a reader looks at.
import sys

from psd_tools import PSDImage

psdimage = PSDImage.open(sys.argv[1])
print(psdimage)
for layer in psdimage:
    print(layer)
    if layer.is_group():
        for child in layer:
            print(" ", child)
for layer in reversed(list(psdimage)):
    print(layer.name, layer.kind, layer.visible, layer.is_visible())
groups = [layer for layer in psdimage.descendants() if layer.is_group() and len(layer)]
if groups:
    child = groups[0][0]
    print("first child", child.name, child.parent.name)
for layer in psdimage.descendants():
    print(layer.name, layer.kind, layer.bbox, layer.size, layer.offset, layer.opacity, layer.blend_mode,
          layer.clipping_layer, layer.has_mask(), layer.has_pixels() if not layer.is_group() else None)
    if layer.kind == "pixel":
        print("  pixel layer", layer.left, layer.top, layer.right, layer.bottom, layer.width, layer.height)
    if layer.has_clip_layers():
        print("  clipped by", [clip.name for clip in layer.clip_layers])
    if layer.mask is not None:
        print("  mask", layer.mask.bbox, layer.mask.background_color, layer.mask.disabled, layer.mask.size)
print(psdimage.width, psdimage.height, psdimage.size, psdimage.bbox, psdimage.viewbox)
print(psdimage.color_mode, psdimage.depth, psdimage.version, psdimage.channels, psdimage.has_preview())
print(len(list(psdimage.descendants())), len(list(psdimage.descendants(include_clip=False))))
