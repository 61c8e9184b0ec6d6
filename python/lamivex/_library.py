"""Finds and loads the Lamivex document library (lamivexdoc.h) and the output library beside it
(lamivexout.h: what is written to disk) with ctypes, and declares their exports.

This is the one place that knows the platform: the libraries' file names, where an installation puts
them and how paths reach them. ctypes releases the GIL around every call, so threads decode different
documents at the same time.
"""
import ctypes
import os
import sys

WINDOWS = sys.platform == "win32"

# Options of the decode functions and of the composite, and what GetInfo says about the stored merged image.
RGBA, BGRA, IGNORE_MASK, RGBA16, COLOR_MANAGED = 0, 1, 2, 4, 8
MERGED_IMAGE = -1
COMPOSITE_GROUP, COMPOSITE_BACKGROUND = 4, 8
MERGED_BLANK = 1
FEATURE_EFFECTS, FEATURE_VECTOR_MASK = 1, 2
# lamivexout.h: pixel formats, PNG compressions, crops, extraction flags and events, its result codes.
PIXELS_RGBA8, PIXELS_BGRA8, PIXELS_GRAY8, PIXELS_RGBA16, PIXELS_GRAY16 = range(5)
PNG_COMPRESSIONS = {"default": 0, "fast": 1, "best": 2}
CROPS = {"none": 0, "canvas": 1, "visible": 2}
EXTRACT_MASKS, EXTRACT_COMPOSITE_IF_BLANK = 1, 2
EXTRACT_WRITTEN, EXTRACT_NO_PIXELS, EXTRACT_DECODE_FAILED, EXTRACT_WRITE_FAILED, EXTRACT_MANIFEST_FAILED = range(5)
WRITE_FAILED, CANCELLED, INCOMPLETE = 400, 401, 402
BUFFER_TOO_SMALL = 317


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


class Format(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("version", ctypes.c_int32), ("colorMode", ctypes.c_int32),
                ("depth", ctypes.c_int32), ("colorChannels", ctypes.c_int32), ("mergedTransparency", ctypes.c_int32),
                ("mergedCompression", ctypes.c_int32), ("iccProfile", ctypes.POINTER(ctypes.c_uint8)),
                ("iccProfileSize", ctypes.c_uint64)]

    def __init__(self):
        super().__init__()
        self.size = ctypes.sizeof(self)


class Channel(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("id", ctypes.c_int32), ("kind", ctypes.c_int32),
                ("compression", ctypes.c_int32), ("rect", Rect), ("depth", ctypes.c_int32),
                ("planeSize", ctypes.c_uint64), ("name", ctypes.c_char_p), ("storedSize", ctypes.c_uint64)]

    def __init__(self):
        super().__init__()
        self.size = ctypes.sizeof(self)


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


class RenderOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("flags", ctypes.c_uint32), ("background", ctypes.c_uint8 * 3)]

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


class Image(ctypes.Structure):
    _fields_ = [("format", ctypes.c_uint32), ("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("stride", ctypes.c_size_t), ("pixels", ctypes.c_void_p)]


class PngOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("compression", ctypes.c_int32), ("flags", ctypes.c_uint32)]


class ExtractEvent(ctypes.Structure):
    _fields_ = [("what", ctypes.c_int32), ("layer", ctypes.c_int32), ("mask", ctypes.c_int32), ("code", ctypes.c_int32),
                ("file", ctypes.c_char_p), ("message", ctypes.c_char_p), ("composite", ctypes.c_char_p)]


ExtractCallback = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ExtractEvent))


class ExtractOptions(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("flags", ctypes.c_uint32), ("crop", ctypes.c_int32),
                ("compression", ctypes.c_int32), ("images", ctypes.POINTER(ctypes.c_int32)),
                ("imageCount", ctypes.c_int32), ("document", ctypes.c_char_p), ("pool", ctypes.c_void_p),
                ("callback", ExtractCallback), ("context", ctypes.c_void_p)]


class ExtractReport(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("images", ctypes.c_int32), ("written", ctypes.c_int32),
                ("noPixels", ctypes.c_int32), ("decodeFailures", ctypes.c_int32), ("writeFailures", ctypes.c_int32),
                ("manifest", ctypes.c_int32), ("composite", ctypes.c_uint8 * 512)]


def c_text(array):
    """A NUL-terminated UTF-8 byte array of a structure as text."""
    raw = bytes(array)
    return raw[:raw.find(0) if 0 in raw else len(raw)].decode("utf-8", "replace")


def _file_name():
    return "LamivexDoc.dll" if WINDOWS else "liblamivexdoc.so.1"


def _output_file_name():
    return "LamivexOut.dll" if WINDOWS else "liblamivexout.so.1"


def _candidates():
    """Where to look, in order: $LAMIVEX_LIBRARY, the package's lib/ folder (where pip puts it with the
    program), the installation's library directory (cmake --install puts the package in
    <prefix>/lib/python/lamivex and the library in <prefix>/lib, on Windows in <prefix>/bin), a build
    tree beside a source checkout, then the system's own search."""
    explicit = os.environ.get("LAMIVEX_LIBRARY")
    if explicit:
        return [explicit]  # named on purpose: nothing else is tried
    here = os.path.dirname(os.path.abspath(__file__))
    name = _file_name()
    prefix_lib = os.path.dirname(os.path.dirname(here))
    found = [os.path.join(here, "lib", name), os.path.join(prefix_lib, name)]
    if WINDOWS:
        found.append(os.path.join(os.path.dirname(prefix_lib), "bin", name))
    found.append(os.path.normpath(os.path.join(os.path.dirname(here), os.pardir, "build", "lib", name)))
    return [path for path in found if os.path.isfile(path)] + [name]


def _load(candidates):
    tried = []
    for path in candidates:
        try:
            return ctypes.CDLL(path), path  # the C convention on every target, 32-bit Windows too
        except OSError as error:
            tried.append(f"{path}: {error}")
    raise ImportError("cannot load the Lamivex libraries (set LAMIVEX_LIBRARY to the document library's "
                      "path; the output library is taken from beside it); tried " + "; ".join(tried))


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


def _output_candidates(document_library):
    """The output library: beside the document library that was loaded (whatever found it), else the
    system's search."""
    folder = os.path.dirname(document_library)
    beside = os.path.join(folder, _output_file_name())
    return ([beside] if folder and os.path.isfile(beside) else []) + [_output_file_name()]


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
        "LamivexDoc_GetFormat": (ctypes.c_int32, [pointer, ctypes.POINTER(Format)]),
        "LamivexDoc_ColorNote": (ctypes.c_char_p, [pointer, ctypes.c_uint32]),
        "LamivexDoc_GetChannelCount": (ctypes.c_int32, [pointer, ctypes.c_int32]),
        "LamivexDoc_GetChannel": (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.c_int32, ctypes.POINTER(Channel)]),
        "LamivexDoc_DecodeChannel": (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.c_int32, pointer,
                                                      ctypes.c_size_t, error]),
        "LamivexDoc_DecodeLayer": (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.c_uint32, pointer,
                                                    ctypes.c_size_t, ctypes.POINTER(Rect), error]),
        "LamivexDoc_DecodeMask": (ctypes.c_int32, [pointer, ctypes.c_int32, pointer, ctypes.c_size_t,
                                                   ctypes.POINTER(Rect), error]),
        "LamivexDoc_DecodeMerged": (ctypes.c_int32, [pointer, ctypes.c_uint32, pointer, ctypes.c_size_t,
                                                     ctypes.POINTER(Rect), error]),
        "LamivexDoc_Composite": (ctypes.c_int32, [pointer, ctypes.POINTER(CompositeOptions), pointer,
                                                  ctypes.c_size_t, ctypes.POINTER(Rect),
                                                  ctypes.POINTER(CompositeReport), error]),
        "LamivexDoc_RenderLayerRect": (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.POINTER(Rect), error]),
        "LamivexDoc_RenderLayer": (ctypes.c_int32, [pointer, ctypes.c_int32, ctypes.POINTER(RenderOptions), pointer,
                                                    ctypes.c_size_t, ctypes.POINTER(Rect),
                                                    ctypes.POINTER(CompositeReport), error]),
    }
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


def _declare_output(out):
    pointer = ctypes.c_void_p
    error = ctypes.POINTER(Error)
    exports = {
        "LamivexOut_ResultText": (ctypes.c_char_p, [ctypes.c_int32]),
        "LamivexOut_KindName": (ctypes.c_char_p, [ctypes.c_int32]),
        "LamivexOut_WritePng": (ctypes.c_int32, [ctypes.c_char_p, ctypes.POINTER(Image), ctypes.POINTER(PngOptions),
                                                 error]),
        "LamivexOut_Crop": (ctypes.c_int32, [pointer, ctypes.c_uint32, ctypes.POINTER(Rect), ctypes.POINTER(Rect),
                                             ctypes.c_int32]),
        "LamivexOut_Extract": (ctypes.c_int32, [pointer, ctypes.c_char_p, ctypes.POINTER(ExtractOptions),
                                                ctypes.POINTER(ExtractReport), error]),
        "LamivexOut_DocumentFolders": (ctypes.c_int32, [ctypes.POINTER(ctypes.c_char_p), ctypes.c_int32,
                                                        ctypes.c_char_p, ctypes.c_size_t,
                                                        ctypes.POINTER(ctypes.c_size_t),
                                                        ctypes.POINTER(ctypes.c_int32)]),
        "LamivexOut_IsExtracted": (ctypes.c_int32, [ctypes.c_char_p, ctypes.c_char_p]),
    }
    for name, (result, arguments) in exports.items():
        function = getattr(out, name)
        function.restype, function.argtypes = result, arguments


lib, LIBRARY_PATH = _load(_candidates())
_declare(lib)
# After the document library, which it needs: the system then finds that one already loaded.
out, OUTPUT_LIBRARY_PATH = _load(_output_candidates(LIBRARY_PATH))
_declare_output(out)
# The words for LAMIVEX_KIND_* in order, as every front-end says them.
KINDS = tuple(out.LamivexOut_KindName(kind).decode("ascii") for kind in range(7))
open_file = lib.LamivexDoc_OpenW if WINDOWS else lib.LamivexDoc_Open


def result_text(code):
    """The library's short words for a result code, such as "not a PSD file" (the output library's
    know its own codes too)."""
    return out.LamivexOut_ResultText(code).decode("utf-8")


def utf8_path(path):
    """A path as the output library takes it: UTF-8 on every system (undecodable bytes of a POSIX name
    kept as they are)."""
    path = os.fspath(path)
    encoded = os.fsencode(path) if not WINDOWS else os.fsdecode(path).encode("utf-8")
    if b"\0" in encoded:
        raise ValueError("a path cannot contain a NUL character")
    return encoded
