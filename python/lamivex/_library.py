"""Finds and loads the Lamivex shared library with ctypes and declares its exports.

This is the one place that knows the platform: the library's file name, where an installation puts it,
how paths are encoded and which calling convention the exports use.
"""
import ctypes
import os
import sys

WINDOWS = sys.platform == "win32"


class Rect(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32), ("right", ctypes.c_int32),
                ("bottom", ctypes.c_int32)]


class ImageInfo(ctypes.Structure):
    # Byte arrays rather than char arrays: ctypes would cut those at the first NUL.
    _fields_ = [("index", ctypes.c_int32), ("groupId", ctypes.c_int32), ("bounds", Rect),
                ("name", ctypes.c_uint8 * 68), ("visible", ctypes.c_int32), ("blendMode", ctypes.c_uint8 * 8),
                ("opacity", ctypes.c_int32), ("maskEnabled", ctypes.c_int32)]


if ctypes.sizeof(ImageInfo) != 112 or ImageInfo.blendMode.offset != 96:  # the interface's layout
    raise ImportError("ImageInfo does not have the library's 112-byte layout on this platform")


def _file_name():
    return "Lamivex.dll" if WINDOWS else "liblamivex.so.1"


def _candidates():
    """Where to look, in order: $LAMIVEX_LIBRARY, beside the package, the installation's library
    directory (the package lives in <prefix>/lib/python/lamivex, the library in <prefix>/lib, or on
    Windows in <prefix>/bin), a build tree beside a source checkout, then the system's own search."""
    explicit = os.environ.get("LAMIVEX_LIBRARY")
    if explicit:
        return [explicit]  # named on purpose: nothing else is tried
    here = os.path.dirname(os.path.abspath(__file__))
    name = _file_name()
    prefix_lib = os.path.dirname(os.path.dirname(here))
    found = [os.path.join(here, name), os.path.join(prefix_lib, name)]
    if WINDOWS:
        found.append(os.path.join(os.path.dirname(prefix_lib), "bin", name))
    found.append(os.path.join(os.path.dirname(here), os.pardir, "build", "lib", name))
    return [path for path in found if os.path.isfile(path)] + [name]


def _load():
    # 64-bit Windows has one calling convention; the 32-bit library exports stdcall functions under
    # undecorated names, which WinDLL calls. Everywhere else it is the C convention.
    loader = ctypes.WinDLL if WINDOWS and ctypes.sizeof(ctypes.c_void_p) == 4 else ctypes.CDLL
    tried = []
    for path in _candidates():
        try:
            return loader(path), path
        except OSError as error:
            tried.append(f"{path}: {error}")
    raise ImportError("cannot load the Lamivex library (set LAMIVEX_LIBRARY to its path); tried "
                      + "; ".join(tried))


def encode_path(path):
    """The bytes Lamivex_Open receives: the file system's encoding here, the ANSI code page on Windows."""
    if isinstance(path, bytes):
        data = path
    else:
        path = os.fspath(path)
        data = os.fsencode(path) if not WINDOWS or isinstance(path, bytes) else path.encode("mbcs")
    if b"\0" in data:
        raise ValueError("a path cannot contain a NUL character")
    return data


lib, LIBRARY_PATH = _load()

lib.Lamivex_GetVersion.restype = ctypes.c_int32
lib.Lamivex_GetVersion.argtypes = []
lib.Lamivex_Open.restype = ctypes.c_int32
lib.Lamivex_Open.argtypes = [ctypes.c_char_p, ctypes.c_int32, ctypes.c_int32]
lib.Lamivex_Close.restype = None
lib.Lamivex_Close.argtypes = []
lib.Lamivex_GetLayerCount.restype = ctypes.c_int32
lib.Lamivex_GetLayerCount.argtypes = []
lib.Lamivex_GetImageInfo.restype = ctypes.c_int32
lib.Lamivex_GetImageInfo.argtypes = [ctypes.POINTER(ImageInfo)]
lib.Lamivex_GetImage.restype = ctypes.c_int32
lib.Lamivex_GetImage.argtypes = [ctypes.c_int32, ctypes.c_void_p, ctypes.c_uint32, ctypes.POINTER(Rect)]
lib.Lamivex_UnderScan.restype = ctypes.POINTER(Rect)
lib.Lamivex_UnderScan.argtypes = [ctypes.c_void_p, ctypes.POINTER(Rect), ctypes.POINTER(Rect)]
lib.Lamivex_Minimize.restype = ctypes.POINTER(Rect)
lib.Lamivex_Minimize.argtypes = [ctypes.c_void_p, ctypes.POINTER(Rect)]
