"""What `lamivex extract` writes for a document, from Python: the output library's LamivexOut_Extract,
the call the program makes, so that the folder holds the program's files byte for byte (the merged
image and every layer as PNG files named as the program names them, manifest.json last; docs/outputs.md
has the names and the schema). The folders of a batch are named by the library's LamivexOut_DocumentFolders,
as the program's are."""
import ctypes
import os

from . import _library
from ._library import out
from .errors import LamivexError, NotOpenError, error_for

MANIFEST = "manifest.json"
CROPS = tuple(_library.CROPS)
COMPRESSIONS = tuple(_library.PNG_COMPRESSIONS)


class ImagesFailed(LamivexError):
    """Some images of a document could not be decoded or written; the others and the manifest were
    written. Its code and message are the first failure's; failures lists every one as (code, message)."""

    def __init__(self, failures, path):
        code, message = failures[0]
        more = f" (and {len(failures) - 1} more)" if len(failures) > 1 else ""
        super().__init__(code, message + more, path)
        self.failures = failures


def check_options(crop, compression):
    if crop not in _library.CROPS:
        raise ValueError(f"crop must be 'none', 'canvas' or 'visible', not {crop!r}")
    if compression not in _library.PNG_COMPRESSIONS:
        raise ValueError(f"compression must be 'fast', 'default' or 'best', not {compression!r}")


def extract(document, folder, crop="none", *, masks=False, composite_if_blank=False, compression="default"):
    """Writes the merged image and every layer with pixels of an open document into folder (created when
    missing) as `lamivex extract` does, then manifest.json; returns folder. masks, composite_if_blank and
    compression are the program's --masks, --composite-if-blank and --compression. An image that fails
    to decode or to be written is left out (the manifest lists what was written) and, once the rest is
    written, ImagesFailed says which."""
    check_options(crop, compression)
    failures = []

    def told(_, event):
        event = event.contents
        if event.what in (_library.EXTRACT_DECODE_FAILED, _library.EXTRACT_WRITE_FAILED,
                          _library.EXTRACT_MANIFEST_FAILED):
            message = event.message.decode("utf-8", "replace")
            if event.what != _library.EXTRACT_DECODE_FAILED:
                message = f"{os.path.join(os.fsdecode(folder), event.file.decode('utf-8', 'replace'))}: {message}"
            failures.append((event.code, message))

    callback = _library.ExtractCallback(told)
    path = document.path
    options = _library.ExtractOptions(
        size=ctypes.sizeof(_library.ExtractOptions),
        flags=(_library.EXTRACT_MASKS if masks else 0) | (_library.EXTRACT_COMPOSITE_IF_BLANK if composite_if_blank else 0),
        crop=_library.CROPS[crop], compression=_library.PNG_COMPRESSIONS[compression],
        document=_library.utf8_path(path) if path is not None else b"", callback=callback)
    report = _library.ExtractReport(size=ctypes.sizeof(_library.ExtractReport))
    error = _library.Error()
    handle = document._handle
    with handle.lock:
        if handle.pointer is None:
            raise NotOpenError(309, "this document was closed", path)
        code = out.LamivexOut_Extract(handle.pointer, _library.utf8_path(folder), ctypes.byref(options),
                                      ctypes.byref(report), ctypes.byref(error))
    if code == 0:
        return folder
    if failures:
        raise ImagesFailed(failures, path)
    raise error_for(code, error.text(), path)


def document_folders(places):
    """The folder of each document at places (relative to the output folder, '/' between names), as the
    program names them: the name without its extension, and of two that would share one, the later keeps
    its extension. A list of (folder, renamed)."""
    encoded = [_library.utf8_path(place) for place in places]
    array = (ctypes.c_char_p * max(len(encoded), 1))(*encoded)
    needed = ctypes.c_size_t()
    code = out.LamivexOut_DocumentFolders(array, len(encoded), None, 0, ctypes.byref(needed), None)
    if code not in (0, _library.BUFFER_TOO_SMALL):
        raise ValueError(f"cannot name folders for {places!r}: a name is empty, '.' or '..'")
    buffer = ctypes.create_string_buffer(max(needed.value, 1))
    renamed = (ctypes.c_int32 * max(len(encoded), 1))()
    code = out.LamivexOut_DocumentFolders(array, len(encoded), buffer, needed.value, None, renamed)
    if code != 0:
        raise error_for(code)
    names = buffer.raw[:needed.value].split(b"\0")[:len(encoded)]
    return [(os.fsdecode(name), bool(renamed[i])) for i, name in enumerate(names)]
