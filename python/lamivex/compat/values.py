"""The native package's readings of descriptors and engine data, in the shapes psd-tools hands them out:
mappings that take str or bytes keys, numbers and strings that also answer .value, units and enums as
small objects. Nothing here reads the file: the values come from the library's JSON."""


class String(str):
    @property
    def value(self):
        return str(self)


class Integer(int):
    @property
    def value(self):
        return int(self)


class Double(float):
    @property
    def value(self):
        return float(self)


class UnitFloat(float):
    """A number with its unit ("#Pxl", "#Prc", "#Ang" ...)."""

    def __new__(cls, value, unit):
        number = super().__new__(cls, value if value is not None else float("nan"))
        number.unit = unit
        return number

    @property
    def value(self):
        return float(self)


class Enumerated:
    __slots__ = ("typeID", "enum")

    def __init__(self, type_id, enum):
        self.typeID, self.enum = type_id.encode("latin-1"), enum.encode("latin-1")

    def __eq__(self, other):
        return self.enum == (other.encode("latin-1") if isinstance(other, str) else other)

    def __hash__(self):
        return hash(self.enum)

    def __repr__(self):
        return f"Enumerated({self.typeID!r}, {self.enum!r})"


class Descriptor(dict):
    """A descriptor or a dictionary: keys are the format's keys as str; bytes keys work too, as in
    psd-tools (d[b"Txt "] is d["Txt "]). classID is the descriptor's class id (bytes)."""

    classID = b""
    name = ""

    @staticmethod
    def _key(key):
        return key.decode("latin-1") if isinstance(key, bytes) else key

    def __getitem__(self, key):
        return super().__getitem__(self._key(key))

    def __contains__(self, key):
        return super().__contains__(self._key(key))

    def get(self, key, default=None):
        return super().get(self._key(key), default)


class List(list):
    pass


def wrap(value):
    """A value of the library's JSON reading, wrapped."""
    if isinstance(value, dict):
        if "_unit" in value:
            if "values" in value:
                return List(UnitFloat(v, value["_unit"]) for v in value["values"])
            return UnitFloat(value["value"], value["_unit"])
        if "_enum" in value:
            return Enumerated(value["_type"], value["_enum"])
        if "_reference" in value:
            return List(wrap(part) for part in value["_reference"])
        wrapped = Descriptor((key, wrap(item)) for key, item in value.items()
                             if key not in ("_classID", "_name", "_class"))
        wrapped.classID = (value.get("_classID") or value.get("_class") or "").encode("latin-1")
        wrapped.name = value.get("_name", "")
        return wrapped
    if isinstance(value, list):
        return List(wrap(item) for item in value)
    if isinstance(value, bool) or value is None or isinstance(value, bytes):
        return value
    if isinstance(value, int):
        return Integer(value)
    if isinstance(value, float):
        return Double(value)
    if isinstance(value, str):
        return String(value)
    return value


def unwrap_number(value, default=None):
    """A number of a reading (a plain number, or a unit float), else default."""
    return float(value) if isinstance(value, (int, float)) and not isinstance(value, bool) else default
