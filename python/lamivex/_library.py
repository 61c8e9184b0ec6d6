"""Finds and loads the Lamivex document library (lamivexdoc.h) with ctypes and declares its exports.

This is the one place that knows the platform: the library's file name, where an installation puts it
and how paths reach it. ctypes releases the GIL around every call, so threads decode different
documents at the same time.
"""
import ctypes
import os
import sys

WINDOWS = sys.platform == "win32"

# Options of the decode functions and of the composite, and what GetInfo says about the stored merged image.
RGBA, BGRA, IGNORE_MASK = 0, 1, 2
COMPOSITE_GROUP, COMPOSITE_BACKGROUND = 4, 8
MERGED_BLANK = 1
KINDS = ("pixel", "group", "type", "shape", "smartobject", "fill", "adjustment")  # LAMIVEX_KIND_* in order
FEATURE_EFFECTS, FEATURE_VECTOR_MASK = 1, 2


class Rect(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32), ("right", ctypes.c_int32),
                ("bottom", ctypes.c_int32)]


class Error(ctypes.Structure):
    # A byte array rather than a char array: ctypes would give the message as bytes cut at the NUL anyway,
    # and this way the cut is ours to make.
    _fields_ = [("code", ctypes.c_int32), ("message", ctypes.c_uint8 * 300)]

    def text(self):
        return c_text(self.message)


class DocInfo(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32), ("channels", ctypes.c_int32),
                ("layerCount", ctypes.c_int32), ("recordCount", ctypes.c_int32), ("merged", ctypes.c_int32)]


class Mask(ctypes.Structure):
    _fields_ = [("present", ctypes.c_int32), ("enabled", ctypes.c_int32), ("rect", Rect),
                ("defaultColor", ctypes.c_int32), ("flags", ctypes.c_int32), ("density", ctypes.c_int32),
                ("hasFeather", ctypes.c_int32), ("feather", ctypes.c_double)]


class Layer(ctypes.Structure):
    _fields_ = [("index", ctypes.c_int32), ("record", ctypes.c_int32), ("parent", ctypes.c_int32),
                ("depth", ctypes.c_int32), ("descendantCount", ctypes.c_int32), ("childCount", ctypes.c_int32),
                ("kind", ctypes.c_int32), ("groupOpen", ctypes.c_int32), ("name", ctypes.c_char_p),
                ("bounds", Rect), ("visible", ctypes.c_int32), ("effectiveVisible", ctypes.c_int32),
                ("opacity", ctypes.c_int32), ("fillOpacity", ctypes.c_int32), ("blendMode", ctypes.c_char * 8),
                ("clipping", ctypes.c_int32), ("flags", ctypes.c_int32), ("layerId", ctypes.c_int32),
                ("groupId", ctypes.c_int32), ("features", ctypes.c_uint32), ("mask", Mask)]


class CompositeOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("flags", ctypes.c_uint32), ("group", ctypes.c_int32),
                ("hide", ctypes.POINTER(ctypes.c_int32)), ("hideCount", ctypes.c_int32),
                ("show", ctypes.POINTER(ctypes.c_int32)), ("showCount", ctypes.c_int32),
                ("background", ctypes.c_uint8 * 3)]

    def __init__(self):
        super().__init__()
        self.size = ctypes.sizeof(self)


class OpenOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("maxDimension", ctypes.c_int32), ("maxPixels", ctypes.c_uint64)]

    def __init__(self, max_dimension, max_pixels):
        super().__init__(ctypes.sizeof(self), max_dimension, max_pixels)


REPORT_COUNTS = ("layersDrawn", "effects", "adjustments", "fills", "texts", "shapes", "smartObjects", "vectorMasks",
                 "maskParameters", "dissolves", "blendIf", "knockouts")


class CompositeReport(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32) for name in REPORT_COUNTS] + [("summary", ctypes.c_uint8 * 512)]


class Block(ctypes.Structure):
    _fields_ = [("key", ctypes.c_char * 8), ("data", ctypes.c_void_p), ("size", ctypes.c_uint64)]


class Resource(ctypes.Structure):
    _fields_ = [("id", ctypes.c_int32), ("name", ctypes.c_uint8 * 768), ("data", ctypes.c_void_p),
                ("size", ctypes.c_uint64)]


# What LamivexDoc_StructureJson reads.
STRUCTURE_BLOCK, STRUCTURE_RESOURCE, STRUCTURE_DESCRIPTOR, STRUCTURE_ENGINE_DATA = 1, 2, 3, 4


def c_text(array):
    """A NUL-terminated UTF-8 byte array of a structure as text."""
    raw = bytes(array)
    return raw[:raw.find(0) if 0 in raw else len(raw)].decode("utf-8", "replace")


def _file_name():
    return "LamivexDoc.dll" if WINDOWS else "liblamivexdoc.so.1"


def _candidates():
    """Where to look, in order: $LAMIVEX_LIBRARY, beside the package (where pip puts it), the
    installation's library directory (cmake --install puts the package in <prefix>/lib/python/lamivex and
    the library in <prefix>/lib, on Windows in <prefix>/bin), a build tree beside a source checkout, then
    the system's own search."""
    explicit = os.environ.get("LAMIVEX_LIBRARY")
    if explicit:
        return [explicit]  # named on purpose: nothing else is tried
    here = os.path.dirname(os.path.abspath(__file__))
    name = _file_name()
    prefix_lib = os.path.dirname(os.path.dirname(here))
    found = [os.path.join(here, name), os.path.join(prefix_lib, name)]
    if WINDOWS:
        found.append(os.path.join(os.path.dirname(prefix_lib), "bin", name))
    found.append(os.path.normpath(os.path.join(os.path.dirname(here), os.pardir, "build", "lib", name)))
    return [path for path in found if os.path.isfile(path)] + [name]


def _load():
    tried = []
    for path in _candidates():
        try:
            return ctypes.CDLL(path), path  # the C convention on every target, 32-bit Windows too
        except OSError as error:
            tried.append(f"{path}: {error}")
    raise ImportError("cannot load the Lamivex document library (set LAMIVEX_LIBRARY to its path); tried "
                      + "; ".join(tried))


def encode_path(path):
    """What the open function receives: the path as the system spells it (bytes for OpenFile, str for
    the wide OpenFileW on Windows)."""
    path = os.fspath(path)
    if WINDOWS:
        path = os.fsdecode(path)
    elif isinstance(path, str):
        path = os.fsencode(path)
    if ("\0" if isinstance(path, str) else b"\0") in path:
        raise ValueError("a path cannot contain a NUL character")
    return path


def _declare(lib):
    pointer = ctypes.c_void_p
    error = ctypes.POINTER(Error)
    document = ctypes.POINTER(pointer)
    exports = {
        "LamivexDoc_ResultText": (ctypes.c_char_p, [ctypes.c_int32]),
        "LamivexDoc_GetVersion": (ctypes.c_int32, []),
        "LamivexDoc_Open": (ctypes.c_int32, [ctypes.c_char_p, ctypes.POINTER(OpenOptions), document, error]),
        "LamivexDoc_OpenBytes": (ctypes.c_int32, [pointer, ctypes.c_size_t, ctypes.POINTER(OpenOptions), document,
                                                  error]),
        "LamivexDoc_Close": (None, [pointer]),
        "LamivexDoc_GetInfo": (ctypes.c_int32, [pointer, ctypes.POINTER(DocInfo)]),
        "LamivexDoc_GetLayer": (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.POINTER(Layer)]),
        "LamivexDoc_DecodeLayer": (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.c_uint32, pointer,
                                                    ctypes.c_size_t, ctypes.POINTER(Rect), error]),
        "LamivexDoc_DecodeMask": (ctypes.c_int32, [pointer, ctypes.c_int32, pointer, ctypes.c_size_t,
                                                   ctypes.POINTER(Rect), error]),
        "LamivexDoc_DecodeMerged": (ctypes.c_int32, [pointer, ctypes.c_uint32, pointer, ctypes.c_size_t,
                                                     ctypes.POINTER(Rect), error]),
        "LamivexDoc_Composite": (ctypes.c_int32, [pointer, ctypes.POINTER(CompositeOptions), pointer,
                                                  ctypes.c_size_t, ctypes.POINTER(Rect),
                                                  ctypes.POINTER(CompositeReport), error]),
    }
    exports["LamivexDoc_GetChannels"] = (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.POINTER(ctypes.c_int32),
                                                          ctypes.POINTER(ctypes.c_uint64), ctypes.c_int32,
                                                          ctypes.POINTER(ctypes.c_int32)])
    exports["LamivexDoc_GetBlock"] = (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(Block)])
    exports["LamivexDoc_GetResource"] = (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.POINTER(Resource)])
    exports["LamivexDoc_StructureJson"] = (ctypes.c_int32, [ctypes.c_int32, ctypes.c_char_p, ctypes.c_int32, pointer,
                                                            ctypes.c_uint64, pointer, ctypes.c_uint64,
                                                            ctypes.POINTER(ctypes.c_uint64), error])
    if WINDOWS:
        exports["LamivexDoc_OpenW"] = (ctypes.c_int32, [ctypes.c_wchar_p, ctypes.POINTER(OpenOptions), document,
                                                         error])
    for name, (result, arguments) in exports.items():
        function = getattr(lib, name)
        function.restype, function.argtypes = result, arguments


lib, LIBRARY_PATH = _load()
_declare(lib)
open_file = lib.LamivexDoc_OpenW if WINDOWS else lib.LamivexDoc_Open


def result_text(code):
    """The library's short words for a result code, such as "not a PSD file"."""
    return lib.LamivexDoc_ResultText(code).decode("utf-8")
