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
