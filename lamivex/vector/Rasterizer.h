// Anti-aliased coverage of an outline, row by row over a window of the canvas: the exact share of each
// pixel's square that the outline covers, where its edges do not cross inside one pixel (the signed
// area of each edge is accumulated per pixel and summed along the row). Rows come from the top down;
// the work of a row is the pixels its edges cross plus the window's width, and memory is one row.
#ifndef LAMIVEX_VECTOR_RASTERIZER_H
#define LAMIVEX_VECTOR_RASTERIZER_H

#include <cstdint>
#include <vector>

#include "vector/Outline.h"

namespace raster {

enum class FillRule : uint8_t {
    kNonZero,
    kEvenOdd,
};

// A window of the canvas: pixels x in [left, right), y in [top, bottom).
struct Window {
    int64_t left, top, right, bottom;
    int64_t Width() const { return right - left; }
    int64_t Height() const { return bottom - top; }
};

class Rasterizer {
  public:
    // outline must outlive the rasteriser.
    Rasterizer(const Outline& outline, FillRule rule, const Window& window);

    // Coverage 0..1 of window row y into out[0 .. width). Rows are asked for from the top down
    // (a row above the last one asked gives 0).
    void Row(int64_t y, float* out);

    // The work of rasterising every row of the window: pixels that edges cross, and the rows' widths,
    // for a caller that bounds the time a file can ask for.
    static double Cost(const Outline& outline, const Window& window);

  private:
    void Accumulate(const Edge& e, double top);

    const Outline& outline;
    FillRule rule;
    Window window;
    std::vector<uint32_t> order;   // edges by their top
    size_t next = 0;               // the first edge of order not yet active
    std::vector<uint32_t> active;  // edges that reach the current row or below
    std::vector<double> cells;     // per pixel of the row: area changes, summed along the row
};

}  // namespace raster

#endif
