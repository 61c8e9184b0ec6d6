#include "PathBuilder.h"

#include <cmath>

namespace psdtest {

VectorMaskBytes::VectorMaskBytes(uint32_t flags, uint32_t width, uint32_t height)
    : width(width), height(height) {
    Put32(bytes, 3);
    Put32(bytes, flags);
    Record(6);  // the path fill rule record
}

VectorMaskBytes& VectorMaskBytes::Record(uint16_t selector, const Bytes& body) {
    Put16(bytes, selector);
    Bytes b = body;
    b.resize(24, 0);
    PutBytes(bytes, b);
    return *this;
}

void VectorMaskBytes::Fixed(Bytes& out, double v) const {
    Put32(out, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 16777216.0))));
}

VectorMaskBytes& VectorMaskBytes::Polygon(std::initializer_list<PathPoint> points, int16_t op, bool closed) {
    Bytes length;
    Put16(length, static_cast<uint16_t>(points.size()));
    Put16(length, static_cast<uint16_t>(op));
    Record(closed ? 0 : 3, length);
    for (const PathPoint& p : points) {
        Bytes knot;
        for (int i = 0; i < 3; ++i) {
            Fixed(knot, p.y / height);
            Fixed(knot, p.x / width);
        }
        Record(closed ? 1 : 4, knot);
    }
    return *this;
}

}  // namespace psdtest
