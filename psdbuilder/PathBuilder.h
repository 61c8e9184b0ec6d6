// Vector mask blocks ("vmsk", "vsms") as bytes: version 3, flags, then 26-byte path records whose points
// are fractions of the canvas in 8.24 fixed point, y before x.
#ifndef LAMIVEX_PATHBUILDER_H
#define LAMIVEX_PATHBUILDER_H

#include <initializer_list>

#include "PsdBuilder.h"

namespace psdtest {

struct PathPoint {
    double x, y;
};

class VectorMaskBytes {
  public:
    // flags: bit 0 inverted, bit 1 not linked, bit 2 disabled. The canvas is width x height pixels.
    VectorMaskBytes(uint32_t flags, uint32_t width, uint32_t height);

    // A record: its selector and up to 24 bytes (padded with zeros).
    VectorMaskBytes& Record(uint16_t selector, const Bytes& body = {});
    // A polygon in pixels as one subpath with the path operation op (-1 continues the component
    // before it); its knots' control points lie on their anchors.
    VectorMaskBytes& Polygon(std::initializer_list<PathPoint> points, int16_t op, bool closed = true);

    const Bytes& Build() const { return bytes; }

  private:
    void Fixed(Bytes& out, double v) const;

    Bytes bytes;
    uint32_t width, height;
};

}  // namespace psdtest

#endif
