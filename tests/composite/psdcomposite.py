"""Reference compositor: flattens the visible layers of an 8-bit RGB document as Photoshop does.

Every step is integer arithmetic on 0..255 values with the rounding measured against Photoshop's own
merged images (docs/compositing.md has the figures and the reasoning). The canvas is straight
(non-premultiplied) RGBA, 8 bits a channel, rounded after every layer as Photoshop's 8-bit documents
are. This is a measuring tool and an oracle for tests, written for clarity, not speed.

    doc = psddocument.read(path)
    rgba = composite(doc)                       # rows x columns x 4, uint8, transparent backdrop
    rgb = matte(rgba, (255, 255, 255))          # what a file without merged transparency stores
"""
import numpy as np

import psddocument

BAND_ROWS = 128  # rows composited at a time, to bound the memory of the big documents


# ---- integer helpers -------------------------------------------------------------------------------

def rdiv(n, d):
    """n / d rounded half away from zero, for integer arrays with d > 0."""
    n = np.asarray(n, np.int64)
    d = np.asarray(d, np.int64)
    q = (2 * np.abs(n) + d) // (2 * d)
    return np.where(n < 0, -q, q)


def mul(a, b):
    """a * b / 255 rounded, for 0..255 values."""
    return rdiv(np.asarray(a, np.int64) * b, 255)


# ---- blend functions: b the backdrop colour, s the source colour, 0..255, shape (..., 3) -------------

def b_normal(b, s):
    return s


def b_darken(b, s):
    return np.minimum(b, s)


def b_lighten(b, s):
    return np.maximum(b, s)


def b_multiply(b, s):
    return mul(b, s)


def b_screen(b, s):
    return b + s - mul(b, s)


def b_color_dodge(b, s):
    r = np.minimum(255, rdiv(b * 255, np.maximum(255 - s, 1)))
    return np.where(b == 0, 0, np.where(s == 255, 255, r))


def b_color_burn(b, s):
    r = 255 - np.minimum(255, rdiv((255 - b) * 255, np.maximum(s, 1)))
    return np.where(b == 255, 255, np.where(s == 0, 0, r))


def b_linear_dodge(b, s):
    return np.minimum(255, b + s)


def b_linear_burn(b, s):
    return np.maximum(0, b + s - 255)


def b_hard_light(b, s):
    # The light half screens with 2s - 256, not 2s - 255: a white source leaves a dark backdrop one
    # short of white, as the stored images show.
    t = 2 * s - 256
    return np.where(s <= 127, mul(b, 2 * s), b + t - mul(b, t))


def b_overlay(b, s):
    # Hard light with the roles swapped, but with the textbook 2b - 255 in the light half.
    t = 2 * b - 255
    return np.where(b <= 127, mul(s, 2 * b), s + t - mul(s, t))


# D(b) of the soft light formula: ((16b - 12)b + 4)b up to a quarter, sqrt(b) above, on 0..1.
_X = np.arange(256) / 255.0
SOFT_LIGHT_D = np.floor(255.0 * np.where(_X <= 0.25, ((16 * _X - 12) * _X + 4) * _X, np.sqrt(_X)) + 0.5)
SOFT_LIGHT_D = SOFT_LIGHT_D.astype(np.int64)


def b_soft_light(b, s):
    dark = b - rdiv((255 - 2 * s) * b * (255 - b), 255 * 255)
    light = b + rdiv((2 * s - 255) * (SOFT_LIGHT_D[b] - b), 255)
    return np.where(s <= 127, dark, light)


def b_vivid_light(b, s):
    # Colour burn with 2s below mid-grey, colour dodge with 2s - 255 above, but without the burn's
    # white-backdrop and the dodge's black-backdrop cases: s = 0 gives 0, s = 255 gives 255.
    burn = 255 - np.minimum(255, rdiv((255 - b) * 255, np.maximum(2 * s, 1)))
    dodge = np.minimum(255, rdiv(b * 255, np.maximum(510 - 2 * s, 1)))
    return np.where(s <= 127, np.where(s == 0, 0, burn), np.where(s == 255, 255, dodge))


def b_linear_light(b, s):
    return np.clip(b + 2 * s - 256, 0, 255)


def b_pin_light(b, s):
    return np.where(s <= 127, np.minimum(b, 2 * s), np.maximum(b, 2 * s - 255))


def b_hard_mix(b, s):
    # Vivid light (with the burn and dodge backdrop cases) thresholded at 128, worked out in integers:
    # the dark half needs b + s > 255, the light half b + s >= 255.
    dark = (b + s > 255) | (b == 255)
    light = (b + s >= 255) & (b != 0)
    return np.where(np.where(s <= 127, dark, light), 255, 0)


def b_difference(b, s):
    return np.abs(b - s)


def b_exclusion(b, s):
    return b + s - 2 * mul(b, s)


def b_subtract(b, s):
    return np.maximum(0, b - s)


def b_divide(b, s):
    r = np.minimum(255, rdiv(b * 255, np.maximum(s, 1)))
    return np.where(s == 0, np.where(b == 0, 0, 255), r)


def lum(c):
    """Luminosity 0.3 R + 0.59 G + 0.11 B, rounded."""
    return (30 * c[..., 0] + 59 * c[..., 1] + 11 * c[..., 2] + 50) // 100


def set_lum(c, l):
    c = c + (l - lum(c))[..., None]
    l = l[..., None]
    n = c.min(axis=-1, keepdims=True)
    x = c.max(axis=-1, keepdims=True)
    # Out of gamut: the chroma is scaled about the luminosity. Below black the lowest channel ends at
    # 1, not 0 (every one of 1,369 such pixels of the blend-modes file).
    low = np.maximum(l + rdiv((c - l) * l, np.maximum(l - n, 1)), np.where(l > 0, 1, 0))
    c = np.where(n < 0, low, c)
    high = l + rdiv((c - l) * (255 - l), np.maximum(x - l, 1))
    c = np.where(x > 255, high, c)
    return np.clip(c, 0, 255)


def sat(c):
    return c.max(axis=-1) - c.min(axis=-1)


def set_sat(c, s):
    cmax = c.max(axis=-1, keepdims=True)
    cmin = c.min(axis=-1, keepdims=True)
    spread = cmax - cmin
    return np.where(spread > 0, rdiv((c - cmin) * s[..., None], np.maximum(spread, 1)), 0)


def b_hue(b, s):
    return set_lum(set_sat(s, sat(b)), lum(b))


def b_saturation(b, s):
    return set_lum(set_sat(b, sat(s)), lum(b))


def b_color(b, s):
    return set_lum(s, lum(b))


def b_luminosity(b, s):
    return set_lum(b, lum(s))


def _lum100(c):
    return 30 * c[..., 0] + 59 * c[..., 1] + 11 * c[..., 2]


def b_darker_color(b, s):
    return np.where((_lum100(s) < _lum100(b))[..., None], s, b)


def b_lighter_color(b, s):
    return np.where((_lum100(s) > _lum100(b))[..., None], s, b)


BLEND = {
    b"norm": b_normal, b"diss": b_normal, b"dark": b_darken, b"mul ": b_multiply,
    b"idiv": b_color_burn, b"lbrn": b_linear_burn, b"dkCl": b_darker_color, b"lite": b_lighten,
    b"scrn": b_screen, b"div ": b_color_dodge, b"lddg": b_linear_dodge, b"lgCl": b_lighter_color,
    b"over": b_overlay, b"sLit": b_soft_light, b"hLit": b_hard_light, b"vLit": b_vivid_light,
    b"lLit": b_linear_light, b"pLit": b_pin_light, b"hMix": b_hard_mix, b"diff": b_difference,
    b"smud": b_exclusion, b"fsub": b_subtract, b"fdiv": b_divide, b"hue ": b_hue, b"sat ": b_saturation,
    b"colr": b_color, b"lum ": b_luminosity,
}

# The eight modes in which fill opacity works inside the blend instead of as transparency, with the
# source colour that leaves the backdrop unchanged (hard mix has none: see _fill_inside).
SPECIAL_NEUTRAL = {b"idiv": 255, b"lbrn": 255, b"div ": 0, b"lddg": 0, b"vLit": 128, b"lLit": 128,
                   b"diff": 0, b"hMix": None}


def _fill_inside(blend, b, s, f):
    """A special mode's blend at fill f (0..255): the source pulled towards the neutral colour by f;
    hard mix becomes a contrast ramp that steepens to its threshold as f reaches 255."""
    if blend == b"hMix":
        ramp = rdiv(255 * b - f * (255 - s), np.maximum(255 - f, 1))
        return np.where(f >= 255, b_hard_mix(b, s), np.clip(ramp, 0, 255))
    neutral = SPECIAL_NEUTRAL[blend]
    return BLEND[blend](b, neutral + rdiv((s - neutral) * f, 255))


# ---- one source onto a backdrop ------------------------------------------------------------------

def composite_pixels(cb, ab, cs, shape, blend, opacity=255, fill=255, transparency_shapes=True):
    """One layer's pixels onto a backdrop; all int64 arrays, colours (..., 3), alphas (..., 1).

    shape is the layer's alpha with its mask applied. Returns (colour, alpha) of the result.
    """
    # Decided per layer, not per pixel, so that a layer takes one path whatever its pixels (and however
    # it is cut into bands).
    inside = np.any(fill != 255) or not transparency_shapes
    if blend in SPECIAL_NEUTRAL and inside:
        return _composite_special(cb, ab, cs, shape, blend, opacity, fill, transparency_shapes)
    a_s = mul(mul(shape, opacity), fill)
    ar = ab + a_s - mul(ab, a_s)
    if blend in (b"norm", b"diss"):
        cm = cs
    else:
        # Where the backdrop is partly transparent the source shows partly unblended (W3C).
        cm = cs + rdiv((BLEND.get(blend, b_normal)(cb, cs) - cs) * ab, 255)
    # The source's share of the result is a_s / ar, with ar already rounded to 8 bits.
    cr = np.where(ar > 0, cb + rdiv((cm - cb) * a_s, np.maximum(ar, 1)), 0)
    return np.clip(cr, 0, 255), ar


def _composite_special(cb, ab, cs, shape, blend, opacity, fill, transparency_shapes):
    # Over the backdrop's covered part the blend, computed at fill, replaces the backdrop by the
    # coverage k (opacity x shape); over its transparent part the plain source adds coverage k x fill.
    # With "transparency shapes layer" off the layer's own transparency joins the fill instead.
    if transparency_shapes:
        k = mul(shape, opacity)
        f = np.broadcast_to(np.asarray(fill, np.int64), shape.shape)
    else:
        k = np.broadcast_to(np.asarray(opacity, np.int64), shape.shape)
        f = mul(shape, fill)
    blended = _fill_inside(blend, cb, cs, f)
    cover = mul(k, f)
    ar = ab + mul(255 - ab, cover)
    # As in the ordinary step, the change from the backdrop is divided by the already rounded alpha.
    change = ab * k * (blended - cb) + (255 - ab) * cover * (cs - cb)
    cr = np.where(ar > 0, cb + rdiv(change, 255 * np.maximum(ar, 1)), 0)
    return np.clip(cr, 0, 255), ar


def composite_onto(canvas, box, rgb, shape, blend, opacity=255, fill=255, transparency_shapes=True):
    """Composites a source (uint8 or int rgb (h, w, 3), shape (h, w)) over canvas[box] in place."""
    left, top, right, bottom = box
    for y0 in range(top, bottom, BAND_ROWS):
        y1 = min(y0 + BAND_ROWS, bottom)
        dst = canvas[y0:y1, left:right].astype(np.int64)
        src = rgb[y0 - top:y1 - top].astype(np.int64)
        sh = np.asarray(shape[y0 - top:y1 - top], np.int64)[..., None]
        c, a = composite_pixels(dst[..., :3], dst[..., 3:4], src, sh, blend, opacity, fill,
                                transparency_shapes)
        canvas[y0:y1, left:right, :3] = c
        canvas[y0:y1, left:right, 3:4] = a


def fade(canvas, before, k):
    """canvas = before + (canvas - before) x k / 255, as premultiplied colour: a group's opacity and
    mask, applied after its content has been composited at full strength."""
    for y0 in range(0, canvas.shape[0], BAND_ROWS):
        y1 = min(y0 + BAND_ROWS, canvas.shape[0])
        b = before[y0:y1].astype(np.int64)
        f = canvas[y0:y1].astype(np.int64)
        kk = np.asarray(k[y0:y1], np.int64)[..., None]
        ab, af = b[..., 3:4], f[..., 3:4]
        a = ab + rdiv((af - ab) * kk, 255)
        w = mul(af, kk)
        c = np.where(a > 0, b[..., :3] + rdiv((f[..., :3] - b[..., :3]) * w, np.maximum(a, 1)), 0)
        canvas[y0:y1, :, :3] = np.clip(c, 0, 255)
        canvas[y0:y1, :, 3:4] = a


def matte(rgba, colour):
    """Straight RGBA onto an opaque colour: what a file without merged transparency stores."""
    c = np.asarray(colour, np.int64)
    a = rgba[..., 3:4].astype(np.int64)
    return (c + rdiv((rgba[..., :3].astype(np.int64) - c) * a, 255)).astype(np.uint8)


# ---- masks ---------------------------------------------------------------------------------------

MAX_FEATHER = 1000.0  # Photoshop's own limit; it keeps the integer sums below 2^63


def gaussian_kernel(sigma):
    """The 1-D Gaussian used for mask feather (standard deviation = the feather radius), cut at three
    standard deviations, as integer weights: round(65536 exp(-x^2 / 2 sigma^2)). Integers, so that the
    blur is exact and the same on every platform and in the C++ compositor."""
    sigma = min(sigma, MAX_FEATHER)
    radius = max(1, int(np.ceil(3.0 * sigma)))
    x = np.arange(-radius, radius + 1, dtype=np.float64)
    return np.floor(65536.0 * np.exp(-0.5 * (x / sigma) ** 2) + 0.5).astype(np.int64)


def _blur(plane, sigma):
    """Down the columns, then along the rows, summed exactly and rounded once."""
    k = gaussian_kernel(sigma)
    r = len(k) // 2
    p = plane.astype(np.int64)
    for axis in (0, 1):
        p = np.apply_along_axis(lambda v: np.convolve(np.pad(v, r, mode="edge"), k, mode="valid"), axis, p)
    square = int(k.sum()) ** 2
    return (p + square // 2) // square


def mask_values(mask, box):
    """The effective mask over box (left, top, right, bottom) as int64: the plane inside its rectangle,
    the default colour outside, feathered (Gaussian) and then weakened by the density."""
    left, top, right, bottom = box
    margin = int(np.ceil(3.0 * mask.feather)) + 1 if mask.feather > 0 else 0
    l, t, r, b = left - margin, top - margin, right + margin, bottom + margin
    out = np.full((b - t, r - l), mask.default, np.int64)
    ml, mt, mr, mb = mask.rect
    il, it, ir, ib = max(l, ml), max(t, mt), min(r, mr), min(b, mb)
    if il < ir and it < ib:
        out[it - t:ib - t, il - l:ir - l] = mask.plane[it - mt:ib - mt, il - ml:ir - ml]
    if margin:
        out = _blur(out, mask.feather)[margin:margin + bottom - top, margin:margin + right - left]
    if mask.density != 255:
        out = 255 - mul(255 - out, mask.density)
    return out


def _feathered_alpha(node):
    margin = int(np.ceil(3.0 * node.vector_feather)) + 1
    alpha = np.pad(node.rgba[..., 3].astype(np.int64), margin)
    return _blur(alpha, node.vector_feather)[margin:-margin, margin:-margin]


def _active_mask(node):
    mask = node.mask
    return mask if mask is not None and not mask.disabled else None


# ---- the layer tree ------------------------------------------------------------------------------

def _region(rect, width, height):
    left, top, right, bottom = rect
    l, t = max(left, 0), max(top, 0)
    r, b = min(right, width), min(bottom, height)
    if l >= r or t >= b:
        return None
    return l, t, r, b


def _layer_source(node, box):
    """A layer's colour and shape (alpha x mask) over box, which lies inside its rectangle."""
    l, t, r, b = box
    ll, lt = node.rect[0], node.rect[1]
    rgba = node.rgba[t - lt:b - lt, l - ll:r - ll]
    shape = rgba[..., 3].astype(np.int64)
    if node.vector_feather > 0 and node.uses(psddocument.VECTOR_KEYS):
        # The stored alpha of a shape is its vector mask drawn sharp; a feathered vector mask blurs it.
        shape = _feathered_alpha(node)[t - lt:b - lt, l - ll:r - ll]
    mask = _active_mask(node)
    if mask is not None:
        shape = mul(shape, mask_values(mask, box))
    return rgba[..., :3], shape


class _Context:
    def __init__(self, doc, hidden, shown):
        self.width = doc.width
        self.height = doc.height
        self.hidden = set(hidden)
        self.shown = set(shown)

    def visible(self, node):
        if node.index in self.hidden:
            return False
        if node.index in self.shown:
            return True
        return not node.hidden


def _draw_nodes(ctx, canvas, nodes):
    i = 0
    while i < len(nodes):
        base = nodes[i]
        j = i + 1
        while j < len(nodes) and nodes[j].clipping:
            j += 1
        clips = [n for n in nodes[i + 1:j] if ctx.visible(n)]
        if ctx.visible(base):  # a hidden base hides the layers clipped to it
            if clips:
                _draw_clip_group(ctx, canvas, base, clips)
            else:
                _draw_node(ctx, canvas, base)
        i = j


def _draw_node(ctx, canvas, node):
    if node.is_group:
        _draw_group(ctx, canvas, node)
        return
    box = _region(node.rect, ctx.width, ctx.height)
    if box is None:
        return
    rgb, shape = _layer_source(node, box)
    composite_onto(canvas, box, rgb, shape, node.blend, node.opacity, node.fill, node.transparency_shapes)


def _group_mask(ctx, node):
    mask = _active_mask(node)
    return None if mask is None else mask_values(mask, (0, 0, ctx.width, ctx.height))


def _draw_group(ctx, canvas, node):
    mask = _group_mask(ctx, node)
    # A pass-through group with fill below 255 is an isolated group in normal mode with that fill
    # (measured exact on psd-tools' passthrough_fill_adjustment.psd).
    if node.blend == b"pass" and node.fill == 255:
        # Pass-through: the children go straight onto the canvas; opacity and mask then fade the
        # result back towards the canvas as it was.
        if node.opacity == 255 and mask is None:
            _draw_nodes(ctx, canvas, node.children)
            return
        before = canvas.copy()
        _draw_nodes(ctx, canvas, node.children)
    else:
        # Isolated: the children are flattened on their own, the result is blended onto the canvas at
        # full strength, and opacity and mask fade that (measured: not opacity as alpha).
        layer = np.zeros_like(canvas)
        _draw_nodes(ctx, layer, node.children)
        before = canvas.copy()
        blend = b"norm" if node.blend == b"pass" else node.blend
        composite_onto(canvas, (0, 0, ctx.width, ctx.height), layer[..., :3], layer[..., 3], blend, 255,
                       node.fill)
    k = np.full((ctx.height, ctx.width), node.opacity, np.int64)
    if mask is not None:
        k = mul(k, mask)
    fade(canvas, before, k)


def _flatten(ctx, node):
    """A node on its own as a canvas-sized buffer: a layer's pixels with its mask in alpha, or a group
    flattened in isolation with its mask in alpha."""
    buf = np.zeros((ctx.height, ctx.width, 4), np.uint8)
    if node.is_group:
        _draw_nodes(ctx, buf, node.children)
        mask = _group_mask(ctx, node)
        if mask is not None:
            buf[..., 3] = mul(buf[..., 3], mask)
        return buf
    box = _region(node.rect, ctx.width, ctx.height)
    if box is not None:
        rgb, shape = _layer_source(node, box)
        l, t, r, b = box
        buf[t:b, l:r, :3] = rgb
        buf[t:b, l:r, 3] = shape
    return buf


def _draw_clip_group(ctx, canvas, base, clips):
    # The base and the layers clipped to it are flattened in a buffer of their own, the clipped layers
    # confined to the base's shape (alpha x mask); the buffer then goes onto the canvas with the base's
    # blend mode and opacity. The base's fill weakens only its own pixels.
    buf = _flatten(ctx, base)
    shape = buf[..., 3].astype(np.int64)
    fill = 255 if base.is_group else base.fill
    if fill != 255:
        buf[..., 3] = mul(shape, fill)
    for clip in clips:
        if clip.is_group:
            src = _flatten(ctx, clip)
            box = (0, 0, ctx.width, ctx.height)
            rgb, alpha = src[..., :3], src[..., 3].astype(np.int64)
        else:
            box = _region(clip.rect, ctx.width, ctx.height)
            if box is None:
                continue
            rgb, alpha = _layer_source(clip, box)
        _composite_clipped(buf, shape, box, rgb, alpha, clip.blend, clip.opacity, clip.fill)
    blend = b"norm" if base.is_group and base.blend == b"pass" else base.blend
    composite_onto(canvas, (0, 0, ctx.width, ctx.height), buf[..., :3], buf[..., 3], blend, base.opacity)


def _composite_clipped(buf, shape, box, rgb, alpha, blend, opacity, fill):
    """A clipped layer into the clipping buffer: where the buffer already fills the base's shape this
    is a plain interpolation by the layer's alpha; alpha grows towards the shape, never past it."""
    l, t, r, b = box
    dst = buf[t:b, l:r].astype(np.int64)
    sh = shape[t:b, l:r][..., None]
    cb, ab = dst[..., :3], dst[..., 3:4]
    cs = rgb.astype(np.int64)
    a_s = mul(mul(alpha, opacity), fill)[..., None]
    if blend in (b"norm", b"diss"):
        cm = cs
    else:
        cm = cs + rdiv((BLEND.get(blend, b_normal)(cb, cs) - cs) * ab, np.maximum(sh, 1))
    a_new = ab + rdiv((sh - ab) * a_s, 255)
    c = np.where(a_new > 0, cb + rdiv((cm - cb) * sh * a_s, 255 * np.maximum(a_new, 1)), 0)
    buf[t:b, l:r, :3] = np.clip(c, 0, 255)
    buf[t:b, l:r, 3:4] = a_new


def composite(doc, hidden=(), shown=(), group=None):
    """Flattens the document (or one group's content, before its own opacity, mask and blend mode)
    onto a transparent canvas. hidden / shown: record indices to hide or show whatever their flag.
    Returns a rows x columns x 4 uint8 array of straight RGBA."""
    if not doc.layers and doc.merged is not None:
        # A document without layers is its stored image, opaque (as Photoshop keeps a flattened one).
        canvas = np.full((doc.height, doc.width, 4), 255, np.uint8)
        canvas[..., :3] = doc.merged[..., :3]
        return canvas
    ctx = _Context(doc, hidden, shown)
    canvas = np.zeros((doc.height, doc.width, 4), np.uint8)
    _draw_nodes(ctx, canvas, group.children if group is not None else doc.root)
    return canvas
