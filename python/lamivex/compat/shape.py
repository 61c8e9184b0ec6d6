"""psd-tools' VectorMask over the native reading of a vector mask block ("vmsk", "vsms"): paths of
Bezier knots whose points are fractions of the canvas, (y, x) as psd-tools gives them."""
from typing import NamedTuple


class Knot(NamedTuple):
    preceding: tuple
    anchor: tuple
    leaving: tuple


class Subpath(list):
    """The knots of one subpath; operation says how its component combines with those before it
    (0 exclude, 1 combine, 2 subtract, 3 intersect; -1 continues the component before it)."""

    def __init__(self, knots, closed, operation):
        super().__init__(knots)
        self._closed, self.operation = closed, operation

    def is_closed(self):
        return self._closed


def _yx(point):
    x, y = point
    return (y, x)


class VectorMask:
    def __init__(self, data):
        self._data = data
        self._paths = []
        for component in data["components"]:
            for n, subpath in enumerate(component["subpaths"]):
                knots = [Knot(_yx(k["preceding"]), _yx(k["anchor"]), _yx(k["leaving"])) for k in subpath["knots"]]
                self._paths.append(Subpath(knots, subpath["closed"], component["operation"] if n == 0 else -1))

    @property
    def inverted(self):
        return self._data["invert"]

    @property
    def not_linked(self):
        return self._data["not_link"]

    @property
    def disabled(self):
        return self._data["disable"]

    @property
    def initial_fill_rule(self):
        return self._data["initial_fill_rule"]

    @property
    def paths(self):
        return self._paths

    @property
    def bbox(self):
        """(left, top, right, bottom) of the anchors, as fractions of the canvas ((0, 0, 1, 1) without
        knots), as psd-tools computes it."""
        anchors = [(knot.anchor[1], knot.anchor[0]) for subpath in self._paths for knot in subpath]
        if not anchors:
            return (0.0, 0.0, 1.0, 1.0)
        xs, ys = zip(*anchors)
        return (min(xs), min(ys), max(xs), max(ys))

    def __repr__(self):
        left, top, right, bottom = self.bbox
        return "VectorMask(bbox=(%g, %g, %g, %g) paths=%d%s)" % (left, top, right, bottom, len(self._paths),
                                                                 " disabled" if self.disabled else "")
