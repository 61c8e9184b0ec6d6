#include "vector/Outline.h"

#include <algorithm>
#include <cmath>

namespace raster {

namespace {

// Halvings of one curve at most (1024 segments): a curve whose control points lie far apart (a
// damaged file's points reach 128 canvas widths) still costs a bounded number of edges.
constexpr int kMaxCurveDepth = 10;

}  // namespace

namespace {

// Halves the curve until both control points lie within tolerance of the chord (or depth runs out).
void Subdivide(Point a, Point b, Point c, Point d, double tolerance, int depth, std::vector<Point>& out) {
    const double dx = d.x - a.x, dy = d.y - a.y;
    const double length = std::hypot(dx, dy);
    const double off = length > 1e-9
                           ? std::max(std::abs((b.x - a.x) * dy - (b.y - a.y) * dx),
                                      std::abs((c.x - a.x) * dy - (c.y - a.y) * dx)) /
                                 length
                           : std::max(std::hypot(b.x - a.x, b.y - a.y), std::hypot(c.x - a.x, c.y - a.y));
    if (!(off > tolerance) || depth == 0) {  // NaN too
        out.push_back(d);
        return;
    }
    const Point ab{(a.x + b.x) / 2, (a.y + b.y) / 2}, bc{(b.x + c.x) / 2, (b.y + c.y) / 2};
    const Point cd{(c.x + d.x) / 2, (c.y + d.y) / 2};
    const Point abc{(ab.x + bc.x) / 2, (ab.y + bc.y) / 2}, bcd{(bc.x + cd.x) / 2, (bc.y + cd.y) / 2};
    const Point m{(abc.x + bcd.x) / 2, (abc.y + bcd.y) / 2};
    Subdivide(a, ab, abc, m, tolerance, depth - 1, out);
    Subdivide(m, bcd, cd, d, tolerance, depth - 1, out);
}

}  // namespace

void FlattenCubic(Point p0, Point c1, Point c2, Point p3, double tolerance, int maxDepth,
                  std::vector<Point>& out) {
    Subdivide(p0, c1, c2, p3, tolerance, maxDepth, out);
}

void Outline::AddEdge(Point a, Point b) {
    if (a.y == b.y || !std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(b.x) ||
        !std::isfinite(b.y))
        return;
    if (edges.size() >= kMaxEdges) {
        overflowed = true;
        return;
    }
    const int32_t dir = a.y < b.y ? 1 : -1;
    if (dir < 0) std::swap(a, b);
    if (edges.empty()) {
        left = std::min(a.x, b.x);
        right = std::max(a.x, b.x);
        top = a.y;
        bottom = b.y;
    } else {
        left = std::min({left, a.x, b.x});
        right = std::max({right, a.x, b.x});
        top = std::min(top, a.y);
        bottom = std::max(bottom, b.y);
    }
    edges.push_back(raster::Edge{a.x, a.y, b.x, b.y, dir});
}

void Outline::MoveTo(Point p) {
    Close();
    start = current = p;
    figure = true;
}

void Outline::LineTo(Point p) {
    if (!figure) MoveTo(current);
    AddEdge(current, p);
    current = p;
}

void Outline::CubicTo(Point c1, Point c2, Point p) {
    if (!figure) MoveTo(current);
    // A straight "curve" (both control points on their anchors, the common case) is one edge.
    if (c1.x == current.x && c1.y == current.y && c2.x == p.x && c2.y == p.y) {
        LineTo(p);
        return;
    }
    std::vector<Point> points;
    FlattenCubic(current, c1, c2, p, kTolerance, kMaxCurveDepth, points);
    for (const Point& q : points) {
        AddEdge(current, q);
        current = q;
    }
}

void Outline::Close() {
    if (!figure) return;
    AddEdge(current, start);
    current = start;
    figure = false;
}

void Outline::Polygon(const Point* points, size_t count) {
    if (count < 2) return;
    MoveTo(points[0]);
    for (size_t i = 1; i < count; ++i)
        LineTo(points[i]);
    Close();
}

}  // namespace raster
