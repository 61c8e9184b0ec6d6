// A vector path as a coverage mask, row by row: each component filled on its own (its subpaths by the
// non-zero rule), then combined with the ones before it by its operation (combine, subtract, intersect,
// exclude) on the coverage values, starting from nothing or, as Photoshop does when the first
// component subtracts or intersects or when the initial fill record says so, from everything.
#ifndef LAMIVEX_VECTOR_PATHCOVERAGE_H
#define LAMIVEX_VECTOR_PATHCOVERAGE_H

#include <memory>
#include <string>
#include <vector>

#include "format/PathRecords.h"
#include "vector/Rasterizer.h"

namespace raster {

// The outline of one component of a path: its subpaths as closed figures (an open subpath is filled
// as if closed, as Photoshop fills it).
Outline ComponentOutline(const psd::PathComponent& component);

class PathCoverage {
  public:
    // Work allowed per pixel of the window, on average, before a path is refused as too costly: a
    // real path stays far below (each component once over its own box).
    static constexpr double kWorkPerPixel = 64;

    // Prepares the rows of window (document pixels) for path. Nothing is refused here; check Failure.
    PathCoverage(const psd::VectorPath& path, const Window& window);
    ~PathCoverage();

    // Why the path cannot be drawn (too many edges, too much work); empty when it can.
    const std::string& Failure() const { return failure; }

    // Coverage 0..255 of window row y into out[0 .. width), rows from the top down.
    void Row(int64_t y, uint8_t* out);
    // The same as 0..1.
    void Row(int64_t y, float* out);

  private:
    struct Part;
    std::vector<std::unique_ptr<Part>> parts;
    Window window;
    bool startsFull = false;
    bool inverted = false;
    std::vector<float> row, part;
    std::string failure;
};

// The box of the pixels a path covers, (left, top, right, bottom) rounded outwards; empty (all 0)
// for a path without edges. Inverted paths and paths that start full cover the whole canvas instead:
// the caller decides.
struct PixelBox {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
};
PixelBox PathBox(const psd::VectorPath& path);

// The same box unrounded: false for a path without edges.
struct Bounds {
    double left = 0, top = 0, right = 0, bottom = 0;
};
bool PathBounds(const psd::VectorPath& path, Bounds& bounds);

}  // namespace raster

#endif
