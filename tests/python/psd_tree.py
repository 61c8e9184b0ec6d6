"""The layer tree as psd-tools sees it: the independent side of the tree tests.

describe(path) lists the layers in psd-tools' descendants() order with what the package must report for
each. Where psd-tools reports something else on purpose or by mistake, the value is adjusted here and the
reason given beside the adjustment; everything else is psd-tools' own answer.
"""
import logging
import warnings

import psd_oracle
from psd_tools import PSDImage
from psd_tools.api.layers import AdjustmentLayer, Artboard, FillLayer, Group
from psd_tools.constants import Resource, Tag

logging.getLogger("psd_tools").setLevel(logging.CRITICAL)  # its notes on unknown blocks are not ours


def open_psd(path_or_file):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return PSDImage.open(path_or_file)


def _name(layer):
    blocks = layer._record.tagged_blocks
    if blocks is None or Tag.UNICODE_LAYER_NAME not in blocks:
        # psd-tools reads every stored name as Mac Roman; writers other than Photoshop (GIMP, ag-psd ...)
        # store UTF-8 there, and a name that is valid UTF-8 is meant as UTF-8.
        raw = layer._record.name.encode("macroman")
        try:
            return raw.decode("utf-8")
        except UnicodeDecodeError:
            return layer.name
    # psd-tools keeps a surrogate pair of the Unicode name as two lone surrogates (an emoji becomes
    # '\ud83d\udc7d'), and keeps the NUL terminator some writers count in the name's length.
    name = layer.name.encode("utf-16-be", "surrogatepass").decode("utf-16-be", "replace")
    return name.split("\0", 1)[0]


def _kind(layer):
    # psd-tools names each fill and adjustment by its own class (solidcolorfill, levels ...); the package
    # says "fill" and "adjustment". An artboard is a group with a stored rectangle of its own.
    if isinstance(layer, FillLayer):
        return "fill"
    if isinstance(layer, AdjustmentLayer):
        return "adjustment"
    if isinstance(layer, Artboard):
        return "group"
    return layer.kind


def _stored_bounds(layer):
    record = layer._record
    return (record.left, record.top, record.right, record.bottom)


def _box(layer):
    """psd-tools' bbox, except where it is not the box of stored pixels: a shape without pixels gets the
    box of its vector path and a fill layer without pixels the canvas, which this library does not
    compute (its bbox is the stored pixels' box). A group's box is psd-tools' union of the boxes of the
    layers it shows; an artboard's psd-tools replaces with the artboard's rectangle."""
    if layer.is_group():
        boxes = [_box(child) for child in layer if child.is_visible()]
        boxes = [box for box in boxes if box != (0, 0, 0, 0)]
        union = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes),
                 max(b[3] for b in boxes)) if boxes else (0, 0, 0, 0)
        if not isinstance(layer, Artboard) and not any(_adjusted(d) for d in layer.descendants()):
            assert union == tuple(Group.extract_bbox(layer)), "the union rule is psd-tools' own"
        return union
    if _adjusted(layer):
        return _stored_bounds(layer)
    return tuple(layer.bbox)


def _adjusted(layer):
    return (layer.kind == "shape" and not layer.has_pixels()) or isinstance(layer, FillLayer)


def _mask(layer):
    mask = layer.mask
    if mask is None:
        return None
    data = mask._data
    # With the "parameters applied" flag of the real mask set, psd-tools' Mask reports the combined
    # (real) mask's rectangle and colour; the package's mask is the user mask, stored first.
    bbox = (data.left, data.top, data.right, data.bottom) if mask._has_real() else tuple(mask.bbox)
    color = data.background_color if mask._has_real() else mask.background_color
    parameters = mask.parameters
    density = parameters.user_mask_density if parameters is not None else None
    feather = parameters.user_mask_feather if parameters is not None else None
    return {"bbox": bbox, "default_color": color, "enabled": not mask.disabled,
            "density": 255 if density is None else density, "feather": feather}


def describe(path_or_file):
    psd = open_psd(path_or_file)
    info = psd_oracle.layer_info(psd._record)
    records = list(info.layer_records) if info and info.layer_records else []
    position = {id(record): index for index, record in enumerate(records)}
    layers = []
    # descendants() yields a clipped layer twice by default: among its siblings and again after the
    # layer it clips to. Each layer once is include_clip=False.
    for layer in psd.descendants(include_clip=False):
        parent = layer.parent
        layers.append({
            "record": position[id(layer._record)],
            "parent": None if parent is psd else position[id(parent._record)],
            "name": _name(layer),
            "kind": _kind(layer),
            "children": len(layer) if layer.is_group() else None,
            "visible": layer.visible,
            "is_visible": layer.is_visible(),
            "bbox": _box(layer),
            "opacity": layer.opacity,
            # A folder whose divider stores no key has none in psd-tools; the record's is the group's.
            "blend": (layer.blend_mode or layer._record.blend_mode).value.decode("latin-1"),
            "clipping": int(layer._record.clipping.value),
            # psd-tools says -1 where the file stores no id; the library says 0.
            "layer_id": max(layer.layer_id, 0),
            "has_effects": layer.has_effects(),
            # The package's has_vector_mask() is about a vector mask that is switched on.
            "has_vector_mask": layer.has_vector_mask() and not layer.vector_mask.disabled,
            "mask": _mask(layer),
        })
    # psd-tools takes every writer's word that the merged image is blank; only Photoshop's is right:
    # Autodesk SketchBook clears the flag over a real composite (agpsd__read_rle-fail.psd).
    version = psd.image_resources.get_data(Resource.VERSION_INFO)
    preview = psd.has_preview() or (version is not None and
                                     not version.writer.rstrip("\0").startswith("Adobe Photoshop"))
    return {"size": (psd.width, psd.height), "top": len(psd), "has_preview": preview,
            "layers": layers}
