"""The C++ compositor (LamivexDoc_Composite in liblamivexdoc) through ctypes, for the checks that compare
it with the reference compositor and with Photoshop's stored merged images.

    lib = cppcomposite.load(path)             # path of liblamivexdoc.so
    rgba, report = cppcomposite.composite(lib, psd_bytes, hide=[], show=[], group=None)

Indexes are the document interface's: layers and groups from the bottom up, end markers of groups left
out (psddocument's record indices map to them with document_index()).
"""
import ctypes

import numpy as np

RGBA, BGRA, GROUP, BACKGROUND = 0, 1, 4, 8


class Rect(ctypes.Structure):
    _fields_ = [("left", ctypes.c_int32), ("top", ctypes.c_int32), ("right", ctypes.c_int32),
                ("bottom", ctypes.c_int32)]


class Error(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int32), ("message", ctypes.c_char * 300)]


class Info(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32), ("channels", ctypes.c_int32),
                ("layerCount", ctypes.c_int32), ("recordCount", ctypes.c_int32), ("merged", ctypes.c_int32)]


class Options(ctypes.Structure):
    _fields_ = [("size", ctypes.c_uint32), ("flags", ctypes.c_uint32), ("group", ctypes.c_int32),
                ("hide", ctypes.POINTER(ctypes.c_int32)), ("hideCount", ctypes.c_int32),
                ("show", ctypes.POINTER(ctypes.c_int32)), ("showCount", ctypes.c_int32),
                ("background", ctypes.c_uint8 * 3)]


REPORT_COUNTS = ["layersDrawn", "effects", "adjustments", "fills", "texts", "shapes", "smartObjects",
                 "vectorMasks", "maskParameters", "dissolves", "blendIf", "knockouts"]


class Report(ctypes.Structure):
    _fields_ = [(name, ctypes.c_int32) for name in REPORT_COUNTS] + [("summary", ctypes.c_char * 512)]

    def approximate(self):
        return any(getattr(self, name) for name in REPORT_COUNTS[1:])


class CompositeError(Exception):
    def __init__(self, code, message):
        super().__init__("%s (code %d)" % (message, code))
        self.code = code


def load(path):
    lib = ctypes.CDLL(path)
    lib.LamivexDoc_OpenMemory.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int32,
                                          ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(Error)]
    lib.LamivexDoc_Close.argtypes = [ctypes.c_void_p]
    lib.LamivexDoc_GetInfo.argtypes = [ctypes.c_void_p, ctypes.POINTER(Info)]
    lib.LamivexDoc_Composite.argtypes = [ctypes.c_void_p, ctypes.POINTER(Options), ctypes.c_void_p,
                                         ctypes.c_size_t, ctypes.POINTER(Rect), ctypes.POINTER(Report),
                                         ctypes.POINTER(Error)]
    return lib


def composite(lib, data, hide=(), show=(), group=None, order=RGBA, background=None):
    """Opens data (the bytes of a PSD file) and composites it; returns (rows x columns x 4 uint8, Report).
    Raises CompositeError when the library refuses."""
    buffer = ctypes.create_string_buffer(bytes(data), len(data))
    doc = ctypes.c_void_p()
    error = Error()
    code = lib.LamivexDoc_OpenMemory(buffer, len(data), 30001, ctypes.byref(doc), ctypes.byref(error))
    if code != 0:
        raise CompositeError(code, error.message.decode("utf-8", "replace"))
    try:
        info = Info()
        lib.LamivexDoc_GetInfo(doc, ctypes.byref(info))
        options = Options()
        options.size = ctypes.sizeof(Options)
        options.flags = order
        hide_array = (ctypes.c_int32 * max(len(hide), 1))(*hide)
        show_array = (ctypes.c_int32 * max(len(show), 1))(*show)
        options.hide, options.hideCount = hide_array, len(hide)
        options.show, options.showCount = show_array, len(show)
        if group is not None:
            options.flags |= GROUP
            options.group = group
        if background is not None:
            options.flags |= BACKGROUND
            options.background[:] = list(background)
        out = np.zeros((info.height, info.width, 4), np.uint8)
        report = Report()
        code = lib.LamivexDoc_Composite(doc, ctypes.byref(options), out.ctypes.data, out.nbytes, None,
                                        ctypes.byref(report), ctypes.byref(error))
        if code != 0:
            raise CompositeError(code, error.message.decode("utf-8", "replace"))
        return out, report
    finally:
        lib.LamivexDoc_Close(doc)


def document_index(doc, record):
    """The document interface's index of psddocument's record index (end markers left out)."""
    return sum(1 for node in doc.layers[:record] if node is not None)
