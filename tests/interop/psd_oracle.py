"""What a PSD document holds, as psd-tools reads it: the independent side of the interoperability tests.
describe() gives the layer records as the eight functions of lamivex.h report them; describe_tree()
gives the layer tree as the document interface (lamivexdoc.h) and the lamivex program report it.

Pixels are built from the raw stored channels that psd-tools decompresses, never from its compositor,
and laid out the way the library delivers them: every byte starts at 255, each channel fills its lane
in stored order, and an enabled user mask scales alpha (floor(a * m / 255) inside the mask rectangle,
the mask's default colour outside it). Arrays are height x width x 4 in R, G, B, A order, as a PNG holds
them.
"""
import io
import logging
import warnings

import numpy as np
from psd_tools import PSDImage
from psd_tools.api.adjustments import AdjustmentLayer, FillLayer
from psd_tools.api.layers import Group, PixelLayer, ShapeLayer, SmartObjectLayer, TypeLayer
from psd_tools.constants import Resource, Tag

logging.getLogger("psd_tools").setLevel(logging.CRITICAL)  # its notes on unknown blocks are not ours

MASK_DISABLED = 0x02
NAME_BYTES = 68


def open_psd(path):
    # latin-1 keeps every name byte as the character of the same value, as the library stores names.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        return PSDImage.open(path, encoding="latin-1")


def layer_info(psd_record):
    """The layer info as Lamivex reads it: the layer and mask section's, or when that holds no layers the
    global block where Photoshop stores the layers of 16- and 32-bit documents (Lr16, Lr32, Layr)."""
    section = psd_record.layer_and_mask_information
    info = section.layer_info if section is not None else None
    if info is not None and info.layer_count:
        return info
    blocks = section.tagged_blocks if section is not None else None
    for key in (b"Lr16", b"Lr32", b"Layr"):
        if blocks is not None and key in blocks:
            data = blocks.get_data(key)
            if data is not None and data.layer_count:
                return data
    return info


def _raw_layers(psd):
    """psd-tools' raw records of an open document: the file's record, its header, the layer records in
    file order, their channel data and each record's group id."""
    record = psd._record
    info = layer_info(record)
    records = list(info.layer_records) if info and info.layer_records else []
    channel_data = list(info.channel_image_data) if records else []
    return record, record.header, records, channel_data, group_ids(record, len(records))


def _byte_of(flags_element):
    out = io.BytesIO()
    flags_element.write(out)
    return out.getvalue()[0]


def _rect(top, left, bottom, right):
    return (left, top, right, bottom)


def expected_name(record):
    """The 68-byte name field: the Pascal name cut to 67 bytes, then the Unicode name written over it
    from the start until a unit above 255 stops it (a Unicode name of Latin-1 units wins whole)."""
    field = bytearray(NAME_BYTES)
    pascal = record.name.encode("latin-1")[:NAME_BYTES - 1]
    field[:len(pascal)] = pascal
    blocks = record.tagged_blocks
    unicode_name = blocks.get_data(Tag.UNICODE_LAYER_NAME) if blocks else None
    if unicode_name is not None:
        units = unicode_name.encode("utf-16-be", "surrogatepass")  # psd-tools keeps lone surrogates
        units = [int.from_bytes(units[i:i + 2], "big") for i in range(0, len(units), 2)][:NAME_BYTES - 1]
        written = 0
        for unit in units:
            if unit == 0:
                field[written] = 0
                break
            if unit > 255:
                break
            field[written] = unit
            written += 1
        else:
            field[written] = 0
    return bytes(field[:field.index(0)]).decode("latin-1")


def _scale(alpha, factor):
    return (alpha.astype(np.uint32) * np.uint32(factor) // 255).astype(np.uint8)


def _intersect(a, b):
    left, top = max(a[0], b[0]), max(a[1], b[1])
    right, bottom = min(a[2], b[2]), min(a[3], b[3])
    if left >= right or top >= bottom:
        return None
    return (left, top, right, bottom)


def _plane(channel_data, rect, depth, version):
    width, height = rect[2] - rect[0], rect[3] - rect[1]
    if width <= 0 or height <= 0:
        return np.zeros((0, 0), np.uint8)
    data = channel_data.get_data(width, height, depth, version)
    return np.frombuffer(data, np.uint8)[:width * height].reshape(height, width)


LANE = {0: 0, 1: 1, 2: 2, -1: 3}  # channel id -> RGBA lane


def layer_pixels(record, channels, header, apply_mask=True):
    bounds = _rect(record.top, record.left, record.bottom, record.right)
    width, height = bounds[2] - bounds[0], bounds[3] - bounds[1]
    if width <= 0 or height <= 0:
        return None
    pixels = np.full((height, width, 4), 255, np.uint8)
    mask = record.mask_data
    mask_rect = _rect(mask.top, mask.left, mask.bottom, mask.right) if mask else (0, 0, 0, 0)
    mask_enabled = apply_mask and not (mask and _byte_of(mask.flags) & MASK_DISABLED)
    default_color = mask.background_color if mask else 0
    for info, data in zip(record.channel_info, channels):
        channel_id = int(info.id)
        if channel_id not in LANE and channel_id != -2:
            continue  # other channels (such as -3, the real user mask) leave the pixels alone
        rect = bounds if channel_id >= -1 else mask_rect
        plane = _plane(data, rect, header.depth, header.version)
        if channel_id in LANE:
            pixels[:, :, LANE[channel_id]] = plane
        elif channel_id == -2 and mask_enabled:
            alpha = pixels[:, :, 3]
            outside = np.ones((height, width), bool)
            inside = _intersect(mask_rect, bounds)
            if inside:
                ys = slice(inside[1] - bounds[1], inside[3] - bounds[1])
                xs = slice(inside[0] - bounds[0], inside[2] - bounds[0])
                ms = plane[inside[1] - mask_rect[1]:inside[3] - mask_rect[1],
                           inside[0] - mask_rect[0]:inside[2] - mask_rect[0]]
                alpha[ys, xs] = (alpha[ys, xs].astype(np.uint32) * ms // 255).astype(np.uint8)
                outside[ys, xs] = False
            alpha[outside] = _scale(alpha[outside], default_color)
    return pixels


def mask_plane(record, channels, header):
    """The user mask's stored plane (channel -2) over its own rectangle, or None without one."""
    mask = record.mask_data
    for info, data in zip(record.channel_info, channels):
        if int(info.id) == -2 and mask:
            plane = _plane(data, _rect(mask.top, mask.left, mask.bottom, mask.right), header.depth, header.version)
            return plane if plane.size else None
    return None


def is_end_marker(record):
    """A group's end marker (section divider kind 3): structure, not a layer."""
    blocks = record.tagged_blocks
    for tag in (Tag.SECTION_DIVIDER_SETTING, Tag.NESTED_SECTION_DIVIDER_SETTING):
        divider = blocks.get_data(tag) if blocks else None
        if divider is not None:
            return int(divider.kind) == 3
    return False


def merged_transparency(psd_record):
    """Photoshop's rule: the merged image's first extra channel is its transparency only when the layer
    count is stored negative or a merged-transparency block (Mtrn, Mt16, Mt32) is present."""
    header = psd_record.header
    colors = {3: 3, 4: 4, 9: 3}.get(header.color_mode.value, header.channels if header.color_mode.value == 7 else 1)
    if header.channels <= colors:
        return False
    info = psd_record.layer_and_mask_information
    blocks = info.tagged_blocks if info is not None else None
    if blocks is not None and any(key in blocks for key in (b"Mtrn", b"Mt16", b"Mt32")):
        return True
    layers = layer_info(psd_record)
    return layers is not None and layers.layer_count < 0


def merged_pixels(psd_record):
    """The merged image of an 8-bit RGB document as Photoshop means it: red, green and blue, and where it
    has transparency the fourth channel as alpha with the white matte taken out (colour = (stored - 255
    (1 - alpha)) / alpha, rounded); opaque otherwise. Further channels are selections and spot colours."""
    header = psd_record.header
    pixels = np.full((header.height, header.width, 4), 255, np.uint8)
    planes = psd_record.image_data.get_data(header)
    transparent = merged_transparency(psd_record)
    for k, plane in enumerate(planes[:4 if transparent else 3]):
        pixels[:, :, k] = np.frombuffer(plane, np.uint8).reshape(header.height, header.width)
    if transparent:
        a = pixels[:, :, 3:4].astype(np.int64)
        color = pixels[:, :, :3].astype(np.int64)
        unmatted = np.clip(((color + a - 255) * 255 + a // 2) // np.maximum(a, 1), 0, 255)
        keep = (a == 0) | (a == 255)
        pixels[:, :, :3] = np.where(keep, color, unmatted).astype(np.uint8)
    return pixels


def group_ids(psd_record, count):
    ids = psd_record.image_resources.get_data(Resource.LAYER_GROUP_INFO)
    if ids is None:
        return [0] * count
    return [-1 if value == 0 else value for value in list(ids)[:count]]


def expected_open_failure(path):
    """The code the eight exports must refuse the document with (header and compression checks), or
    None."""
    psd = open_psd(path)
    header = psd._record.header
    # The library checks in this order and reports the first fault.
    if header.version != 1 or header.channels >= 24:
        return 305
    if header.width > 30001 or header.height > 30001:
        return 306
    if header.depth != 8:
        return 308
    if header.color_mode.value != 3:
        return 307
    info = psd._record.layer_and_mask_information.layer_info
    for channels in (info.channel_image_data or []) if info else []:
        if any(int(data.compression) not in (0, 1) for data in channels):
            return 1
    return None


def expected_document_failure(path):
    """The code the document interface (and so the lamivex program) must refuse the document with, or
    None: it reads every file psd-tools reads."""
    return None


def reads_rgba(path):
    """Whether the document interface gives this document's images as RGBA today: 8-bit RGB."""
    header = open_psd(path)._record.header
    return header.depth == 8 and header.color_mode.value == 3


def describe(path):
    """Everything the library should report for the document at path."""
    record, header, records, channel_data, groups = _raw_layers(open_psd(path))
    layers = []
    for index, (layer, channels) in enumerate(zip(records, channel_data)):
        flags = _byte_of(layer.flags)
        mask_flags = _byte_of(layer.mask_data.flags) if layer.mask_data else 0
        layers.append({
            "index": index,
            "name": expected_name(layer),
            "bounds": {"left": layer.left, "top": layer.top, "right": layer.right, "bottom": layer.bottom},
            "visible": not flags & 0x02,
            "opacity": layer.opacity,
            "blendMode": layer.blend_mode.value.decode("latin-1"),
            "clipping": int(layer.clipping.value),
            "flags": flags,
            "maskEnabled": not mask_flags & MASK_DISABLED,
            "groupId": groups[index],
            "pixels": layer_pixels(layer, channels, header),
            "unmasked": layer_pixels(layer, channels, header, apply_mask=False),
            "mask": mask_plane(layer, channels, header),
            "end_marker": is_end_marker(layer),
        })
    return {
        "width": header.width,
        "height": header.height,
        "layers": layers,
        "merged": merged_pixels(record),
    }


def crop_to_canvas(pixels, bounds, width, height):
    """pixels covering bounds (left, top, right, bottom), cut to the canvas; (None, rect) when empty."""
    inside = _intersect(bounds, (0, 0, width, height)) if pixels is not None else None
    if inside is None:
        return None, (0, 0, 0, 0)
    return (pixels[inside[1] - bounds[1]:inside[3] - bounds[1], inside[0] - bounds[0]:inside[2] - bounds[0]],
            inside)


def trim_to_visible(pixels, bounds):
    """The bounding box of alpha > 1, when it spans two columns and two rows; else unchanged."""
    if pixels is None:
        return None, bounds
    ys, xs = np.nonzero(pixels[:, :, 3] > 1)
    if len(xs) == 0 or xs.max() - xs.min() < 1 or ys.max() - ys.min() < 1:
        return pixels, bounds
    trimmed = pixels[ys.min():ys.max() + 1, xs.min():xs.max() + 1]
    return trimmed, (bounds[0] + xs.min(), bounds[1] + ys.min(), bounds[0] + xs.max() + 1,
                     bounds[1] + ys.max() + 1)


# The layer tree, as psd-tools' layer API builds it (PSDImage.descendants(), Layer.parent, is_visible()).

KIND_OF_CLASS = [(Group, "group"), (TypeLayer, "type"), (SmartObjectLayer, "smartobject"), (ShapeLayer, "shape"),
                 (FillLayer, "fill"), (AdjustmentLayer, "adjustment"), (PixelLayer, "pixel")]
END_MARKER = 3  # the section divider kind of a group's end


def _divider_kind(record):
    blocks = record.tagged_blocks
    if not blocks:
        return None
    divider = blocks.get_data(Tag.SECTION_DIVIDER_SETTING, None)
    divider = blocks.get_data(Tag.NESTED_SECTION_DIVIDER_SETTING, divider)
    return int(divider.kind) if divider is not None else None


def _kind(layer):
    for cls, kind in KIND_OF_CLASS:
        if isinstance(layer, cls):
            return kind
    raise ValueError(f"no kind for {type(layer).__name__}")


def _mask_plane(record, channels, header):
    """The user mask's own 8-bit plane (channel -2 over the mask rectangle), or None."""
    mask = record.mask_data
    for info, data in zip(record.channel_info, channels):
        if int(info.id) == -2:
            return _plane(data, _rect(mask.top, mask.left, mask.bottom, mask.right), header.depth, header.version)
    return None


def merged_is_blank(psd_record):
    """Photoshop's version information says whether the stored merged image is the flattened document."""
    version = psd_record.image_resources.get_data(Resource.VERSION_INFO)
    # Only Photoshop's word: Autodesk SketchBook clears the flag over a real composite
    # (agpsd__read_rle-fail.psd, whose stored image is the flattened document).
    return (version is not None and not version.has_composite
            and version.writer.rstrip("\0").startswith("Adobe Photoshop"))


def describe_tree(path, pixels=True):
    """The document as the document interface describes it: layers in file order without the end markers
    of groups (index 0 the bottom-most), each with its place in the tree, full name, kind, effective
    visibility, user mask and pixels (None for groups, which have none of their own).

    Names are psd-tools' (the Unicode name block, else the stored name read as Mac Roman, as Photoshop
    writes it). The mask is the record's user mask as stored: psd-tools' Mask.bbox switches to the
    "real" (user and vector combined) rectangle when the parameters say so; the user mask is what the
    interface decodes."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        psd = PSDImage.open(path)
    record, header, records, channel_data, groups = _raw_layers(psd)
    index_of, position = {}, {}
    for r, layer_record in enumerate(records):
        position[id(layer_record)] = r
        if _divider_kind(layer_record) != END_MARKER:
            index_of[id(layer_record)] = len(index_of)
    layers = [None] * len(index_of)

    def parent_index(layer):
        # A group whose end marker was never closed by a folder has no record of its own: the library
        # leaves its layers to the group around it.
        parent = layer.parent
        while parent is not psd and parent._record is None:
            parent = parent.parent
        return None if parent is psd else index_of[id(parent._record)]

    for layer in psd.descendants():
        if layer._record is None or id(layer._record) not in index_of:
            continue
        index = index_of[id(layer._record)]
        if layers[index] is not None:
            continue  # psd-tools yields a clipped layer twice: in its group and with its base
        r = position[id(layer._record)]
        layer_record, channels = records[r], channel_data[r]
        flags = _byte_of(layer_record.flags)
        mask = layer_record.mask_data
        mask_rect = _rect(mask.top, mask.left, mask.bottom, mask.right) if mask else None
        group = isinstance(layer, Group)
        layers[index] = {
            "index": index,
            "record": r,
            "name": layer.name,
            "kind": _kind(layer),
            "parent": parent_index(layer),
            "bounds": {"left": layer_record.left, "top": layer_record.top, "right": layer_record.right,
                       "bottom": layer_record.bottom},
            "visible": bool(layer.visible),
            "effectiveVisible": bool(layer.is_visible()),
            "opacity": layer.opacity,
            # A folder's divider without a blend key leaves psd-tools with none: the record's is the one.
            "blendMode": (layer.blend_mode or layer_record.blend_mode).value.decode("latin-1"),
            "clipping": int(layer_record.clipping.value),
            "flags": flags,
            "groupOpen": group and _divider_kind(layer_record) == 1,
            "groupId": groups[r],
            "mask": None if mask is None else {
                "enabled": not _byte_of(mask.flags) & MASK_DISABLED,
                "bounds": dict(zip(("left", "top", "right", "bottom"), mask_rect)),
                "defaultColor": mask.background_color,
            },
            "pixels": None if group or not pixels else layer_pixels(layer_record, channels, header),
            "maskPixels": _mask_plane(layer_record, channels, header) if mask and pixels else None,
        }
    missing = [i for i, layer in enumerate(layers) if layer is None]
    if missing:
        raise ValueError(f"psd-tools' tree does not reach layers {missing}")
    for layer in layers:
        layer["children"] = [other["index"] for other in layers if other["parent"] == layer["index"]]
        depth, parent = 0, layer["parent"]
        while parent is not None:
            depth, parent = depth + 1, layers[parent]["parent"]
        layer["depth"] = depth
    return {
        "width": header.width,
        "height": header.height,
        "merged": merged_pixels(record) if pixels else None,
        "mergedBlank": merged_is_blank(record),
        "children": [layer["index"] for layer in layers if layer["parent"] is None],
        "recordCount": len(records),
        "layers": layers,
    }
