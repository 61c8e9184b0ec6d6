"""Images as psd-tools hands them out: float32 arrays in 0..1 and PIL images. PIL is imported only when an
image is asked for."""
import numpy as np

_MODES = {1: "L", 3: "RGB", 4: "RGBA"}


def floats(array):
    """uint8 values as float32 in 0..1 (v / 255, as psd-tools computes them)."""
    return array.astype(np.float32) / np.float32(255)


def image(array):
    """A (height, width) or (height, width, 1, 3 or 4) uint8 array as a PIL image of mode L, RGB or RGBA."""
    from PIL import Image
    if array.ndim == 3 and array.shape[2] == 1:
        array = array[:, :, 0]
    mode = "L" if array.ndim == 2 else _MODES[array.shape[2]]
    return Image.fromarray(np.ascontiguousarray(array), mode)


def rgb_image(rgba):
    """The colour of a (height, width, 4) uint8 array as a PIL image of mode RGB, in one pass of PIL's
    own (numpy would first copy the three channels out)."""
    from PIL import Image
    return Image.fromarray(rgba, "RGBA").convert("RGB")


# -- native planes (any depth) as psd-tools reads them ---------------------------------------------------

def plane_floats(plane, depth):
    """A native plane as psd-tools' numpy() gives its samples: v / 255 (8 bits), v / 65535 (16), the
    stored floats (32), the stored bits (1: 1 black)."""
    if depth == 8:
        return plane.astype(np.float32) / np.float32(255)
    if depth == 16:
        return plane.astype(np.float32) / np.float32(65535)
    return plane.astype(np.float32, copy=False)


def plane_bytes(plane, depth):
    """A native plane as psd-tools' topil() makes it 8-bit: 16 bits cut to their high byte, 32-bit
    floats times 256 cut to 0..255, as PIL's conversions do."""
    if depth == 16:
        return (plane >> 8).astype(np.uint8)
    if depth == 32:
        return np.clip(np.floor(plane * np.float32(256)), 0, 255).astype(np.uint8)
    return plane


def unmatte(color, alpha):
    """Colour stored matted on white (float32, (h, w, n), in place) with the matte taken out where alpha
    (h, w, 1) is above 0, as psd-tools does for RGB: c' = (c + a - 1) / a."""
    shown = np.broadcast_to(alpha > 0, color.shape)
    a = np.broadcast_to(alpha, color.shape)
    color[shown] = (color[shown] + a[shown] - 1) / a[shown]
    return color


def unmatte_bytes(color, alpha):
    """unmatte() on 8-bit values ((h, w, n) and (h, w)), rounded as PIL's ImageMath does psd-tools'
    removal of the white background."""
    a = alpha.astype(np.float32)[:, :, None]
    shown = np.broadcast_to(a > 0, color.shape)
    c = color.astype(np.float32)
    out = np.where(shown, (c + a - 255) * 255 / np.maximum(a, 1), c)
    return np.clip(out, 0, 255).astype(np.uint8)


def mode_image(array, mode):
    """A (height, width[, n]) uint8 array as a PIL image of mode (L, LA, RGB, RGBA, CMYK, LAB)."""
    from PIL import Image
    if array.ndim == 3 and array.shape[2] == 1:
        array = array[:, :, 0]
    if mode in ("L", "RGB", "RGBA"):
        return Image.fromarray(np.ascontiguousarray(array), mode)
    # Band by band, as psd-tools merges them: PIL keeps a LAB image's a and b as the bands it is given.
    return Image.merge(mode, [Image.fromarray(np.ascontiguousarray(array[:, :, k]), "L")
                              for k in range(array.shape[2])])


def pil_mode(color_mode):
    """psd-tools' PIL mode of a document's colour mode (a ColorMode)."""
    return {0: "1", 1: "L", 2: "P", 7: "L", 8: "L"}.get(int(color_mode), getattr(color_mode, "name", "RGB"))
