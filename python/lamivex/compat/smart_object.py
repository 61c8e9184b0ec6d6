"""psd-tools' SmartObject over the native readings of a layer's smart object block ("SoLd", "SoLE") and
the document's linked files ("lnk2", "lnkD", "lnk3", "lnkE"), which hold embedded files' bytes."""
import contextlib
import io
import os

from .values import unwrap_number

_KINDS = {"liFD": "data", "liFE": "external", "liFA": "alias"}
_LINK_KEYS = ("lnk2", "lnkD", "lnk3", "lnkE")


class SmartObject:
    """The file a smart object layer places: kind ("data": embedded, "external", "alias"), its name,
    type and bytes."""

    def __init__(self, layer):
        self._config = None
        native = layer._native
        for key in ("SoLd", "SoLE"):
            if key in native.block_keys:
                self._config = layer._structure(key)
                break
        self._data = None
        document = layer._psd._native
        unique_id = self.unique_id
        for key in _LINK_KEYS:
            for item in document.structure(key) or []:
                if item.get("uuid") == unique_id:
                    self._data = item
                    break
            if self._data is not None:
                break

    @property
    def unique_id(self):
        value = self._config.get("Idnt") if self._config is not None else None
        return str(value).strip("\0") if value is not None else None

    @property
    def kind(self):
        return _KINDS.get(self._data["kind"], self._data["kind"]) if self._data else None

    @property
    def filename(self):
        return self._data["filename"].strip("\0") if self._data else None

    @property
    def filetype(self):
        """The file's type as its four characters say, e.g. "png", "jpg" ("8bps" for a PSD)."""
        return self._data["filetype"].lower().strip() if self._data else None

    @property
    def filesize(self):
        if self._data is None:
            return None
        return len(self._data["data"]) if self.kind == "data" else self._data.get("filesize")

    @contextlib.contextmanager
    def open(self, external_dir=None):
        """The file as a binary stream: the embedded bytes, or an external file where it was (or in
        external_dir)."""
        if self.kind == "data":
            with io.BytesIO(self._data["data"]) as f:
                yield f
        elif self.kind == "external":
            linked = self._data.get("linked_file") or {}
            path = str(linked.get("fullPath", "")).replace("\0", "").replace("file://", "")
            if not os.path.exists(path):
                path = str(linked.get("relPath", "")).replace("\0", "")
                if external_dir is not None:
                    path = os.path.join(external_dir, path)
            with open(path, "rb") as f:
                yield f
        else:
            raise NotImplementedError("a smart object that is an alias has no bytes of its own")

    @property
    def data(self):
        """The embedded file's bytes (for an external file, read from where it is)."""
        if self.kind == "data":
            return self._data["data"]
        with self.open() as f:
            return f.read()

    def is_psd(self):
        return self.filetype in ("8bpb", "8bps")

    @property
    def warp(self):
        return self._config.get("warp") if self._config is not None else None

    @property
    def resolution(self):
        return unwrap_number(self._config.get("Rslt")) if self._config is not None else None

    def save(self, filename=None):
        """Writes the file out (under its own name by default)."""
        with open(filename or self.filename, "wb") as f:
            f.write(self.data)

    def __repr__(self):
        return "SmartObject(%r kind=%r type=%r size=%s)" % (self.filename, self.kind, self.filetype, self.filesize)
