// The planes layer effects are made of: a layer's shape and what the effects make of it, 8 bits over a
// rectangle of the canvas (values beyond the rectangle count as 0), and the operations on them that
// Photoshop's effects use, measured against its merged images (docs/compositing.md):
//
// - Blur: the soft edge of shadows and glows of size s is a Gaussian of standard deviation 0.44 s cut
//   at 2.5 standard deviations (99.97 % of values within 1 on the drop shadows of psd-tools' masks.psd,
//   against 87.6 % for s / 2 and 61 % for s / 3); beyond a standard deviation of 24 pixels three box
//   passes of the same spread stand in for it, so that time stays proportional to the area.
// - Dilate: the shape grown by an anti-aliased disk, max over q of v(q) x clamp(r + 1 - |p - q|, 0, 1):
//   strokes (within 1 of the stored strokes of psd-tools' stroke documents), spread and choke. Exact up
//   to radius 16, beyond it from distance transforms.
#ifndef LAMIVEX_EFFECTPLANES_H
#define LAMIVEX_EFFECTPLANES_H

#include <cstdint>
#include <vector>

#include "lvx/Rect.h"

namespace fx {

struct Plane {
    lvx::RECT rect{};
    std::vector<uint8_t> v;  // rows of rect's width

    explicit Plane(const lvx::RECT& r);
    int64_t Width() const { return int64_t{rect.right} - rect.left; }
    int64_t Height() const { return int64_t{rect.bottom} - rect.top; }
    uint8_t* Row(int64_t y) { return v.data() + (y - rect.top) * Width(); }
    const uint8_t* Row(int64_t y) const { return v.data() + (y - rect.top) * Width(); }
    // The value at (x, y) of the canvas: 0 beyond the rectangle.
    uint8_t At(int64_t x, int64_t y) const;
};

// The Gaussian of layer effects of size `size` (pixels), in place; the plane must reach as far beyond
// what it holds as the blur spreads (BlurReach).
void Blur(Plane& p, double size);
int64_t BlurReach(double size);

// Grown by radius r (pixels), in place: max over q of v(q) x clamp(r + 1 - |p - q|, 0, 1). outside is
// the value beyond the plane's rectangle (255 to shrink the plane's complement).
void Dilate(Plane& p, double r, uint8_t outside = 0);

// 255 - v, in place.
void Invert(Plane& p);

// The values of src at (x - dx, y - dy) over rect.
Plane Shifted(const Plane& src, const lvx::RECT& rect, int64_t dx, int64_t dy);

}  // namespace fx

#endif
