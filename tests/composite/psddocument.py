"""The layer tree of an 8-bit RGB PSD document, read from its raw structure with psd-tools.

psd-tools parses the records and decompresses the channels; nothing here uses its compositor. What the
compositor needs is kept as plain values: the tree that the section dividers describe, each layer's
pixels as a straight-alpha RGBA array over its own rectangle, its masks, blend key, opacity, fill
opacity, clipping and visibility, and the stored merged image with what says whether it is real.
"""
import logging
import warnings

import numpy as np
from psd_tools import PSDImage
from psd_tools.constants import Resource, Tag
from psd_tools.psd import tagged_blocks

logging.getLogger("psd_tools").setLevel(logging.CRITICAL)  # its notes on unknown blocks are not ours

# Tagged blocks whose pixels the file holds only as a rendering of something else (layer effects,
# adjustments, fill layers, text, vector shapes, smart objects): compositing the stored pixels is then
# an approximation of what Photoshop draws.
EFFECT_KEYS = {b"lrFX", b"lfx2", b"lmfx"}
ADJUSTMENT_KEYS = {b"levl", b"curv", b"brit", b"blnc", b"hue ", b"hue2", b"selc", b"thrs", b"nvrt",
                   b"post", b"mixr", b"grdm", b"phfl", b"blwh", b"expA", b"vibA", b"CgEd", b"clrL"}
FILL_KEYS = {b"SoCo", b"GdFl", b"PtFl"}
TEXT_KEYS = {b"TySh", b"tySh"}
VECTOR_KEYS = {b"vmsk", b"vsms", b"vscg", b"vstk", b"vogk"}
SMART_OBJECT_KEYS = {b"PlLd", b"plLd", b"SoLd", b"SoLE", b"PlcL"}

SECTION_OTHER, SECTION_OPEN, SECTION_CLOSED, SECTION_DIVIDER = 0, 1, 2, 3


def _key(tag):
    value = getattr(tag, "value", tag)
    return value if isinstance(value, bytes) else str(value).encode("latin-1")


class Mask:
    """A user mask: its plane over its own rectangle, the default colour outside it, and its state."""

    def __init__(self, plane, rect, default, disabled, density=255, feather=0.0, from_render=False):
        self.plane = plane            # uint8 array, rows x columns of rect
        self.rect = rect              # (left, top, right, bottom) in canvas coordinates
        self.default = default        # 0 or 255 outside rect
        self.disabled = disabled
        self.density = density        # 0..255; 255 leaves the mask as painted
        self.feather = feather        # pixels; 0 leaves the mask as painted
        self.from_render = from_render  # the plane was rendered from a vector mask


class Node:
    """A layer or a group. Groups have children (bottom first) and no pixels."""

    def __init__(self):
        self.index = -1               # record index in the file (bottom layer is 0)
        self.name = ""
        self.is_group = False
        self.children = []
        self.blend = b"norm"
        self.opacity = 255
        self.fill = 255
        self.clipping = False
        self.hidden = False
        self.rect = (0, 0, 0, 0)      # (left, top, right, bottom)
        self.rgba = None              # uint8 rows x columns x 4, straight alpha
        self.mask = None              # Mask or None (the effective user mask)
        self.vector_mask_plane = None  # the -3 plane (second mask record) when stored, as a Mask
        self.rendered_mask = None     # a -2 plane rendered from the vector mask, kept for reference
        self.keys = set()             # tagged block keys
        self.vector_mask_flags = None  # flags of the vector mask ("vmsk" / "vsms"), None without one
        self.effects = False          # some layer effect is switched on
        self.blend_clipped = True     # clbl: blend clipped layers as a group
        self.blend_interior = False   # infx
        self.knockout = 0
        self.transparency_shapes = True  # tsly
        self.blending_ranges_default = True
        self.user_density = 255       # mask parameters (flags bit 4), 255 / 0.0 when absent
        self.user_feather = 0.0
        self.vector_density = 255
        self.vector_feather = 0.0

    def uses(self, keys):
        return bool(self.keys & keys)


class Document:
    def __init__(self):
        self.width = 0
        self.height = 0
        self.merged = None            # uint8 rows x columns x channels (3 or 4 used)
        self.merged_has_alpha = False
        self.has_real_merged = None   # from resource 1057, None when absent
        self.writer = ""              # the writer named in resource 1057
        self.uses_zip = False         # some layer channel is ZIP-compressed
        self.root = []                # top-level nodes, bottom first
        self.layers = []              # every node in record order


def _plane(channel, width, height, header):
    if width <= 0 or height <= 0:
        return np.zeros((max(height, 0), max(width, 0)), np.uint8)
    data = channel.get_data(width, height, header.depth, header.version)
    plane = np.frombuffer(data, np.uint8)
    if plane.size < width * height:  # a short plane is padded as a reader that fills 0 would
        plane = np.concatenate([plane, np.zeros(width * height - plane.size, np.uint8)])
    return plane[:width * height].reshape(height, width)


def _effects_on(blocks):
    """Whether a layer effect is drawn: the master switch and one effect's "enab" in the effects
    descriptor (an older-style block alone counts as on)."""
    for tag in (b"lfx2", b"lmfx"):
        fx = blocks.get_data(tag)
        if fx is None:
            continue
        if not fx.get(b"masterFXSwitch", True):
            return False
        for key, value in fx.items():
            items = value if isinstance(value, list) or type(value).__name__ == "List" else [value]
            if any(hasattr(item, "get") and item.get(b"enab", False) for item in items):
                return True
        return False
    return bool(blocks.get_data(b"lrFX") is not None)


def _mask_rect(top, left, bottom, right):
    return (left, top, right, bottom)


def _read_node(index, record, channels, header):
    node = Node()
    node.index = index
    node.name = record.name
    blocks = record.tagged_blocks
    node.keys = {_key(k) for k in blocks.keys()} if blocks else set()
    for tag in (b"vmsk", b"vsms"):
        setting = blocks.get_data(tag) if blocks else None
        if setting is not None:
            node.vector_mask_flags = int(setting.flags)
    node.blend = _key(record.blend_mode)
    node.opacity = record.opacity
    node.clipping = int(getattr(record.clipping, "value", record.clipping)) != 0
    node.hidden = not record.flags.visible
    node.rect = (record.left, record.top, record.right, record.bottom)
    if blocks:
        node.fill = blocks.get_data(Tag.BLEND_FILL_OPACITY, 255)
        node.blend_clipped = bool(blocks.get_data(Tag.BLEND_CLIPPING_ELEMENTS, 1))
        node.blend_interior = bool(blocks.get_data(Tag.BLEND_INTERIOR_ELEMENTS, 0))
        node.knockout = int(blocks.get_data(Tag.KNOCKOUT_SETTING, 0) or 0)
        node.transparency_shapes = bool(blocks.get_data(Tag.TRANSPARENCY_SHAPES_LAYER, 1))
        node.effects = _effects_on(blocks)
    ranges = record.blending_ranges
    if ranges is not None and ranges.composite_ranges is not None:
        # Each range is (black pair, white pair), two bytes each: (0, 65535) lets every value through.
        whole = [(0, 65535), (0, 65535)]
        node.blending_ranges_default = all(
            [tuple(x) for x in r] == whole for r in [ranges.composite_ranges] + list(ranges.channel_ranges))

    width, height = record.right - record.left, record.bottom - record.top
    rgba = np.full((max(height, 0), max(width, 0), 4), 255, np.uint8)
    md = record.mask_data
    for info, data in zip(record.channel_info, channels):
        cid = int(getattr(info.id, "value", info.id))
        if 0 <= cid <= 2:
            rgba[:, :, cid] = _plane(data, width, height, header)
        elif cid == -1:
            rgba[:, :, 3] = _plane(data, width, height, header)
        elif cid == -2 and md is not None:
            rect = _mask_rect(md.top, md.left, md.bottom, md.right)
            plane = _plane(data, rect[2] - rect[0], rect[3] - rect[1], header)
            node.mask = Mask(plane, rect, md.background_color, md.flags.mask_disabled,
                             from_render=md.flags.user_mask_from_render)
        elif cid == -3 and md is not None and md.real_flags is not None:
            rect = _mask_rect(md.real_top, md.real_left, md.real_bottom, md.real_right)
            plane = _plane(data, rect[2] - rect[0], rect[3] - rect[1], header)
            node.vector_mask_plane = Mask(plane, rect, md.real_background_color, md.real_flags.mask_disabled)
    p = md.parameters if md is not None else None
    if p is not None:
        node.user_density = 255 if p.user_mask_density is None else p.user_mask_density
        node.user_feather = p.user_mask_feather or 0.0
        node.vector_density = 255 if p.vector_mask_density is None else p.vector_mask_density
        node.vector_feather = p.vector_mask_feather or 0.0
    node.rgba = rgba
    # A mask flagged as rendered from other data (bit 3) is the vector mask's rendering, which Photoshop
    # has already applied to the layer's own alpha; the user's pixel mask, if any, is then the second
    # ("real") mask record and its -3 plane.
    if node.mask is not None and node.mask.from_render:
        node.rendered_mask = node.mask
        node.mask = node.vector_mask_plane
    # Density and feather belong to the user's pixel mask, wherever it is stored.
    if node.mask is not None:
        node.mask.density = node.user_density
        node.mask.feather = node.user_feather
    return node


def _section(record):
    blocks = record.tagged_blocks
    if not blocks:
        return SECTION_OTHER, None
    for tag in (Tag.SECTION_DIVIDER_SETTING, Tag.NESTED_SECTION_DIVIDER_SETTING):
        data = blocks.get_data(tag)
        if data is not None:
            kind = int(getattr(data.kind, "value", data.kind))
            blend = _key(data.blend_mode) if data.blend_mode is not None else None
            return kind, blend
    return SECTION_OTHER, None


def _open(path):
    # psd-tools refuses a metadata block ("shmd") whose items are signed 8ELE (Photoshop Elements);
    # nothing here needs metadata, so while reading that block stays raw bytes.
    saved = tagged_blocks.TYPES.pop(Tag.METADATA_SETTING, None)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return PSDImage.open(path)
    finally:
        if saved is not None:
            tagged_blocks.TYPES[Tag.METADATA_SETTING] = saved


def read(path):
    """Reads the document at path. Raises ValueError for what is not 8-bit RGB."""
    psd = _open(path)
    record = psd._record
    header = record.header
    if header.depth != 8 or int(header.color_mode) != 3:
        raise ValueError("not 8-bit RGB")
    doc = Document()
    doc.width, doc.height = header.width, header.height

    data = record.image_data.get_data(header, split=False)
    merged = np.frombuffer(data, np.uint8).reshape(header.channels, header.height, header.width)
    doc.merged = np.ascontiguousarray(merged.transpose(1, 2, 0))
    # The first extra channel is the merged transparency when the layer count is stored negative, a
    # merged-transparency block says so, or no alpha identifier (resource 1053) names it a saved
    # selection (some writers other than Photoshop store a positive count and no identifiers).
    info = record.layer_and_mask_information
    count = info.layer_info.layer_count if info.layer_info is not None else 0
    blocks = info.tagged_blocks
    resources = record.image_resources
    alpha_ids = resources.get_data(Resource.ALPHA_IDENTIFIERS) if resources is not None else None
    doc.merged_has_alpha = header.channels >= 4 and (
        count < 0 or bool(blocks and Tag.SAVING_MERGED_TRANSPARENCY in blocks)
        or not alpha_ids or 0 in alpha_ids)
    if resources is not None and Resource.VERSION_INFO in resources:
        version_info = resources.get_data(Resource.VERSION_INFO)
        doc.has_real_merged = bool(version_info.has_composite)
        doc.writer = version_info.writer.rstrip("\0")

    info = record.layer_and_mask_information.layer_info
    records = (info.layer_records if info else None) or []
    channels = (info.channel_image_data if info else None) or []

    # Records run bottom to top; a divider opens a group that the next open/closed folder record closes.
    stack = [[]]
    for index, (rec, chans) in enumerate(zip(records, channels)):
        doc.uses_zip |= any(int(c.compression) >= 2 for c in chans)
        kind, section_blend = _section(rec)
        if kind == SECTION_DIVIDER:
            stack.append([])
            doc.layers.append(None)
            continue
        node = _read_node(index, rec, chans, header)
        doc.layers.append(node)
        if kind in (SECTION_OPEN, SECTION_CLOSED):
            node.is_group = True
            node.rgba = None
            if section_blend is not None:
                node.blend = section_blend
            # A folder record without its divider is an empty group.
            node.children = stack.pop() if len(stack) > 1 else []
        stack[-1].append(node)
    # Dividers never closed: their layers belong to the level around them.
    while len(stack) > 1:
        inner = stack.pop()
        stack[-1].extend(inner)
    doc.root = stack[0]
    return doc


def walk(nodes):
    for node in nodes:
        yield node
        if node.is_group:
            yield from walk(node.children)


def visible_nodes(doc):
    """Every node drawn in the composite: visible, inside visible groups, not clipped to a hidden base."""
    def visit(nodes):
        base_hidden = False
        for node in nodes:
            if not node.clipping:
                base_hidden = node.hidden
            if node.hidden or (node.clipping and base_hidden):
                continue
            yield node
            if node.is_group:
                yield from visit(node.children)
    return list(visit(doc.root))


def _vector_mask_on(node):
    """The layer has a vector mask that is not switched off (flags bit 2 of "vmsk" / "vsms")."""
    return node.vector_mask_flags is not None and not (node.vector_mask_flags & 4)


def described(doc):
    """What the library draws from a layer's description where this reference composites the stored
    pixels, among the drawn layers: vector masks of layers that are not fills or shapes, fills and
    shapes whose stored pixels do not cover what they show, artboards, knockout, blend-if ranges and
    clipped layers blended apart from their base (a set of short words)."""
    found = set()
    for node in visible_nodes(doc):
        if node.is_group and node.uses({b"artb", b"artd", b"abdd"}):
            found.add("artboard")
        if node.knockout:
            found.add("knockout")
        if not node.blending_ranges_default:
            found.add("blend-if")
        if not node.blend_clipped:
            found.add("clipped-apart")
        content = node.uses(FILL_KEYS | {b"vscg"})
        if not content and _vector_mask_on(node):
            found.add("vector-mask")
        if content:
            l, t, r, b = node.rect
            covers_canvas = l <= 0 and t <= 0 and r >= doc.width and b >= doc.height
            if r <= l or b <= t or node.vector_density != 255 or (not _vector_mask_on(node) and not covers_canvas):
                found.add("described-content")
    return found


def approximations(doc):
    """What the compositor cannot draw exactly from the stored pixels, among the drawn layers: a set
    of short words (empty when the file holds everything needed)."""
    found = set()
    for node in visible_nodes(doc):
        if node.effects:
            found.add("effects")
        if node.uses(ADJUSTMENT_KEYS):
            found.add("adjustment")
        if node.uses(FILL_KEYS):
            found.add("fill")
        if node.uses(TEXT_KEYS):
            found.add("text")
        if node.uses(VECTOR_KEYS):
            found.add("vector")
        if node.uses(SMART_OBJECT_KEYS):
            found.add("smart-object")
        if (node.user_density != 255 or node.user_feather or node.vector_density != 255
                or node.vector_feather):
            found.add("mask-density-feather")
        if node.blend == b"diss":
            found.add("dissolve")  # Photoshop's random pattern is not reproduced
        if not node.blending_ranges_default:
            found.add("blend-if")
        if node.knockout:
            found.add("knockout")
    return found
