// Closed polygons as the rasteriser takes them: straight edges with a direction, from lines and cubic
// Bezier curves flattened to within a small fraction of a pixel. The number of edges is bounded
// (kMaxEdges): a path that would need more is refused by the caller, never allocated.
#ifndef LAMIVEX_VECTOR_OUTLINE_H
#define LAMIVEX_VECTOR_OUTLINE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace raster {

struct Point {
    double x;
    double y;
};

// An edge from (x0, y0) to (x1, y1) with y0 < y1; dir is +1 where the outline runs down, -1 up.
struct Edge {
    double x0, y0, x1, y1;
    int32_t dir;
};

class Outline {
  public:
    // Edges of one outline; far above real paths (a detailed logo flattens to tens of thousands).
    static constexpr size_t kMaxEdges = size_t{1} << 21;
    // How far a curve's control points may lie from a chord that replaces it, in pixels. Measured
    // against the shapes Photoshop stored: this flattening matches its edges best (recursive halving
    // with 0.02 leaves them 0.3 levels fuller on average, 0.1 thinner).
    static constexpr double kTolerance = 0.05;

    // Starts a new closed figure at p (the figure before it is closed first).
    void MoveTo(Point p);
    void LineTo(Point p);
    void CubicTo(Point c1, Point c2, Point p);
    // Closes the current figure with a line back to its start.
    void Close();
    // A closed polygon of the given points.
    void Polygon(const Point* points, size_t count);

    // More edges were asked for than kMaxEdges (the outline then holds the first of them).
    bool Overflowed() const { return overflowed; }
    const std::vector<Edge>& Edges() const { return edges; }
    bool Empty() const { return edges.empty(); }
    // The box the edges lie in (left, top, right, bottom); meaningless when empty.
    double Left() const { return left; }
    double Top() const { return top; }
    double Right() const { return right; }
    double Bottom() const { return bottom; }

  private:
    void AddEdge(Point a, Point b);

    std::vector<Edge> edges;
    Point start{0, 0};
    Point current{0, 0};
    bool figure = false;
    bool overflowed = false;
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The points of a cubic Bezier flattened by halving until its control points lie within tolerance of
// each chord, the start point left out; at most 2^maxDepth of them.
void FlattenCubic(Point p0, Point c1, Point c2, Point p3, double tolerance, int maxDepth,
                  std::vector<Point>& out);

}  // namespace raster

#endif
