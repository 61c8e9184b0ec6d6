"""The sides and size psd-tools derives from a bounding box, for every class with a ``bbox``."""


class Box:
    """left, top, right, bottom, width, height and size of ``self.bbox`` (left, top, right, bottom)."""

    __slots__ = ()

    @property
    def left(self):
        return self.bbox[0]

    @property
    def top(self):
        return self.bbox[1]

    @property
    def right(self):
        return self.bbox[2]

    @property
    def bottom(self):
        return self.bbox[3]

    @property
    def width(self):
        return self.right - self.left

    @property
    def height(self):
        return self.bottom - self.top

    @property
    def size(self):
        return self.width, self.height
