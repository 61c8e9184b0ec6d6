"""psd-tools' Effects and its effect classes over the native reading of a layer's effects descriptor
("lfx2", or "lmfx" where a writer stored several effects of a kind)."""
from .constants import BlendMode
from .values import List, unwrap_number

# Photoshop's words for blend modes inside descriptors.
_BLEND_WORDS = {
    "Nrml": BlendMode.NORMAL, "Dslv": BlendMode.DISSOLVE, "Drkn": BlendMode.DARKEN, "Mltp": BlendMode.MULTIPLY,
    "CBrn": BlendMode.COLOR_BURN, "linearBurn": BlendMode.LINEAR_BURN, "darkerColor": BlendMode.DARKER_COLOR,
    "Lghn": BlendMode.LIGHTEN, "Scrn": BlendMode.SCREEN, "CDdg": BlendMode.COLOR_DODGE,
    "linearDodge": BlendMode.LINEAR_DODGE, "lighterColor": BlendMode.LIGHTER_COLOR, "Ovrl": BlendMode.OVERLAY,
    "SftL": BlendMode.SOFT_LIGHT, "HrdL": BlendMode.HARD_LIGHT, "vividLight": BlendMode.VIVID_LIGHT,
    "linearLight": BlendMode.LINEAR_LIGHT, "pinLight": BlendMode.PIN_LIGHT, "hardMix": BlendMode.HARD_MIX,
    "Dfrn": BlendMode.DIFFERENCE, "Xclu": BlendMode.EXCLUSION, "blendSubtraction": BlendMode.SUBTRACT,
    "blendDivide": BlendMode.DIVIDE, "H   ": BlendMode.HUE, "Strt": BlendMode.SATURATION, "Clr ": BlendMode.COLOR,
    "Lmns": BlendMode.LUMINOSITY, "passThrough": BlendMode.PASS_THROUGH,
}


def blend_mode(word):
    """A descriptor's blend mode word as a BlendMode (None for one Photoshop does not write)."""
    enum = getattr(word, "enum", None)
    return _BLEND_WORDS.get(enum.decode("latin-1") if enum is not None else None)


class _Effect:
    """What every effect has: its settings (value, the descriptor), whether it is on, present and shown
    in the dialog, its opacity and blend mode."""

    def __init__(self, value):
        self.value = value

    @property
    def enabled(self):
        return bool(self.value.get("enab"))

    @property
    def present(self):
        return bool(self.value.get("present"))

    @property
    def shown(self):
        return bool(self.value.get("showInDialog"))

    @property
    def opacity(self):
        return unwrap_number(self.value.get("Opct"))

    @property
    def blend_mode(self):
        return blend_mode(self.value.get("Md  "))

    @property
    def color(self):
        return self.value.get("Clr ")

    @property
    def angle(self):
        return unwrap_number(self.value.get("lagl"))

    @property
    def use_global_light(self):
        return bool(self.value.get("uglg"))

    @property
    def distance(self):
        return unwrap_number(self.value.get("Dstn"))

    @property
    def size(self):
        return unwrap_number(self.value.get("blur"))

    @property
    def choke(self):
        return unwrap_number(self.value.get("Ckmt"))

    def __repr__(self):
        return type(self).__name__


class DropShadow(_Effect):
    pass


class InnerShadow(_Effect):
    pass


class OuterGlow(_Effect):
    pass


class InnerGlow(_Effect):
    pass


class ColorOverlay(_Effect):
    pass


class GradientOverlay(_Effect):
    @property
    def gradient(self):
        return self.value.get("Grad")


class PatternOverlay(_Effect):
    @property
    def pattern(self):
        return self.value.get("Ptrn")


class Stroke(_Effect):
    @property
    def position(self):
        return getattr(self.value.get("Styl"), "enum", None)

    @property
    def size(self):
        return unwrap_number(self.value.get("Sz  "))


class BevelEmboss(_Effect):
    pass


class Satin(_Effect):
    pass


# Each effect's class id in the descriptor.
_TYPES = {"DrSh": DropShadow, "IrSh": InnerShadow, "OrGl": OuterGlow, "IrGl": InnerGlow, "SoFi": ColorOverlay,
          "GrFl": GradientOverlay, "patternFill": PatternOverlay, "FrFX": Stroke, "ebbl": BevelEmboss,
          "ChFX": Satin}


class Effects:
    """A layer's effects, list-like: the effects that are on, each of its class (DropShadow, Stroke ...);
    enabled is the layer's master switch, scale the effects' scale."""

    def __init__(self, data):
        self._data = data
        self._items = []
        for key, value in (data or {}).items():
            for item in value if isinstance(value, List) else [value]:
                kind = _TYPES.get(getattr(item, "classID", b"").decode("latin-1"))
                if kind is not None and item.get("enab"):
                    self._items.append(kind(item))

    @property
    def scale(self):
        return unwrap_number(self._data.get("Scl ")) if self._data else None

    @property
    def enabled(self):
        return bool(self._data.get("masterFXSwitch")) if self._data else False

    @property
    def items(self):
        return self._items

    def find(self, name):
        """The effects of a kind, by its class name ("dropshadow", "stroke" ...)."""
        if not self.enabled:
            return
        for item in self:
            if type(item).__name__.lower() == name.lower():
                yield item

    def __len__(self):
        return len(self._items)

    def __iter__(self):
        return iter(self._items)

    def __getitem__(self, key):
        return self._items[key]

    def __repr__(self):
        return "Effects(%s)" % (" ".join(type(x).__name__.lower() for x in self) if self._data else "")
