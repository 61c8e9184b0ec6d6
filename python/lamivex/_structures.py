"""The file's structures that the library reads but does not interpret: blocks of additional information
and image resources as their bytes, and the structures of known ones as Python values (through the
library's JSON: dicts, lists, numbers, strings; the bytes inside them as bytes)."""
import ctypes
import json

from . import _library
from ._library import lib
from .errors import NotOpenError, error_for


def _pointer(handle, path):
    if handle.pointer is None:
        raise NotOpenError(309, "this document was closed", path)
    return handle.pointer


def blocks(handle, index, path):
    """{key: bytes} of layer index's blocks (-1: the document's own), in file order; a later block of a
    key replaces an earlier one, as the library reads them."""
    found = {}
    block = _library.Block()
    with handle.lock:
        pointer = _pointer(handle, path)
        n = 0
        while lib.LamivexDoc_GetBlock(pointer, index, n, ctypes.byref(block)) == 0:
            found[block.key.decode("latin-1")] = ctypes.string_at(block.data, block.size) if block.size else b""
            n += 1
    return found


def block_keys(handle, index, path):
    """The keys of layer index's blocks (-1: the document's own), in file order, without their bytes."""
    keys = []
    block = _library.Block()
    reference = ctypes.byref(block)
    get = lib.LamivexDoc_GetBlock
    with handle.lock:
        pointer = _pointer(handle, path)
        while get(pointer, index, len(keys), reference) == 0:
            keys.append(block.key.decode("latin-1"))
    return tuple(keys)


def channels(handle, index, path):
    """((id, stored bytes) ...) of layer index's channel table."""
    channel = _library.Channel()
    reference = ctypes.byref(channel)
    found = []
    with handle.lock:
        pointer = _pointer(handle, path)
        for k in range(max(lib.LamivexDoc_GetChannelCount(pointer, index), 0)):
            if lib.LamivexDoc_GetChannel(pointer, index, k, reference) == 0:
                found.append((channel.id, channel.storedSize))
    return tuple(found)


def resources(handle, path):
    """{id: bytes} of the image resources; a later resource of an id replaces an earlier one."""
    found = {}
    resource = _library.Resource()
    with handle.lock:
        pointer = _pointer(handle, path)
        n = 0
        while lib.LamivexDoc_GetResource(pointer, n, ctypes.byref(resource)) == 0:
            found[resource.id] = ctypes.string_at(resource.data, resource.size) if resource.size else b""
            n += 1
    return found


def structure(kind, data, key=None, resource_id=0, path=None):
    """The library's reading of data (a block of key, a resource of resource_id, a descriptor or engine
    data) as Python values; {"_raw": [offset, size]} inside it becomes those bytes of data."""
    buffer = ctypes.create_string_buffer(data, len(data))
    length = ctypes.c_uint64()
    error = _library.Error()
    encoded = key.encode("latin-1") if key is not None else None
    capacity = 4 * len(data) + 256
    while True:
        text = ctypes.create_string_buffer(capacity)
        code = lib.LamivexDoc_StructureJson(kind, encoded, resource_id, buffer, len(data), text, capacity,
                                            ctypes.byref(length), ctypes.byref(error))
        if code != 317:
            break
        capacity = length.value + 1
    if code != 0:
        raise error_for(code, error.text(), path)
    return _resolve(json.loads(text.raw[:length.value].decode("utf-8")), data)


def _resolve(value, data):
    if isinstance(value, dict):
        raw = value.get("_raw")
        if raw is not None and len(value) == 1:
            offset, size = raw
            return bytes(data[offset:offset + size])
        return {key: _resolve(item, data) for key, item in value.items()}
    if isinstance(value, list):
        return [_resolve(item, data) for item in value]
    return value
