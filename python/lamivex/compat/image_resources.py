"""psd-tools' image_resources over the native ones: get_data(Resource.X) gives the resource as psd-tools
does (an object with psd-tools' attribute names for resolution, version information, thumbnails,
guides and slices; the bytes of an ICC profile; the reading of the rest), keys and membership as a
mapping of resource ids."""
from types import SimpleNamespace

from .. import errors as _native_errors
from .constants import Resource
from .values import wrap

def _namespace(value):
    if isinstance(value, dict):
        return SimpleNamespace(**{key: _namespace(item) for key, item in value.items()})
    if isinstance(value, list):
        return [_namespace(item) for item in value]
    return value


def _resolution(value):
    """psd-tools' fields: the resolutions as stored (16.16 fixed point), their units; the resolutions
    in pixels per unit as well."""
    return SimpleNamespace(horizontal=round(value["horizontal_res"] * 65536), horizontal_unit=value["horizontal_res_unit"],
                           width_unit=value["width_unit"], vertical=round(value["vertical_res"] * 65536),
                           vertical_unit=value["vertical_res_unit"], height_unit=value["height_unit"],
                           horizontal_res=value["horizontal_res"], vertical_res=value["vertical_res"])


def _thumbnail(value):
    return SimpleNamespace(row=value["widthbytes"], **value)


# Resources psd-tools gives as objects with attributes rather than as values.
_OBJECTS = {Resource.RESOLUTION_INFO: _resolution, Resource.THUMBNAIL_RESOURCE: _thumbnail,
            Resource.THUMBNAIL_RESOURCE_PS4: _thumbnail, Resource.VERSION_INFO: _namespace,
            Resource.GRID_AND_GUIDES_INFO: _namespace, Resource.SLICES: _namespace}


class ImageResources:
    def __init__(self, native):
        self._native = native
        self._cache = {}

    def keys(self):
        return [Resource(key) if key in Resource._value2member_map_ else key for key in self._native.resources]

    def __contains__(self, key):
        return int(key) in self._native.resources

    def __iter__(self):
        return iter(self.keys())

    def __len__(self):
        return len(self._native.resources)

    def get_data(self, key, default=None):
        """The resource of id key as psd-tools reads it, or default when the document has none."""
        key = int(key)
        if key not in self._native.resources:
            return default
        if key not in self._cache:
            self._cache[key] = self._read(key)
        return self._cache[key]

    def _read(self, key):
        if key == Resource.ICC_PROFILE:
            return self._native.resources[key]
        try:
            value = self._native.resource(key)
        except _native_errors.LamivexError as error:
            if error.code != 318:
                raise
            return self._native.resources[key]  # a resource of no known structure: its bytes
        if key in _OBJECTS:
            return _OBJECTS[key](value)
        return wrap(value)

    def __repr__(self):
        return "ImageResources(%s)" % ", ".join(str(int(key)) for key in self._native.resources)
