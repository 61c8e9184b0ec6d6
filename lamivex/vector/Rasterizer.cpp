#include "vector/Rasterizer.h"

#include <algorithm>
#include <cmath>

namespace raster {

namespace {

// The part of a line with x from xa to xb (relative to the window, inside [0, width]) and height dy
// (signed by its direction) in one row: each pixel it crosses gets the area to the right of the line
// within the pixel, and the pixel after it the rest of the line's height there, so that the sum along
// the row carries the full height to every pixel further right.
inline void Deposit(double* cells, double xa, double xb, double dy) {
    const double xl = std::min(xa, xb), xr = std::max(xa, xb);
    const auto i0 = static_cast<int64_t>(xl), i1 = static_cast<int64_t>(xr);
    if (i0 == i1 || xr - xl < 1e-12) {
        const double a = dy * (1 - ((xa + xb) / 2 - static_cast<double>(i0)));
        cells[i0] += a;
        cells[i0 + 1] += dy - a;
        return;
    }
    const double perX = dy / (xr - xl);
    for (int64_t c = i0; c <= i1; ++c) {
        const double cl = std::max(xl, static_cast<double>(c)), cr = std::min(xr, static_cast<double>(c + 1));
        if (cr <= cl) continue;
        const double h = perX * (cr - cl);
        const double a = h * (1 - ((cl + cr) / 2 - static_cast<double>(c)));
        cells[c] += a;
        cells[c + 1] += h - a;
    }
}

}  // namespace

Rasterizer::Rasterizer(const Outline& outline, FillRule rule, const Window& window)
    : outline(outline), rule(rule), window(window) {
    const std::vector<Edge>& edges = outline.Edges();
    order.reserve(edges.size());
    for (size_t i = 0; i < edges.size(); ++i)
        if (edges[i].y1 > static_cast<double>(window.top) && edges[i].y0 < static_cast<double>(window.bottom))
            order.push_back(static_cast<uint32_t>(i));
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return edges[a].y0 < edges[b].y0; });
    cells.assign(static_cast<size_t>(std::max<int64_t>(window.Width(), 0)) + 2, 0.0);
}

void Rasterizer::Accumulate(const Edge& e, double top) {
    const double ya = std::max(e.y0, top), yb = std::min(e.y1, top + 1);
    if (yb <= ya) return;
    const double slope = (e.x1 - e.x0) / (e.y1 - e.y0);
    const double left = static_cast<double>(window.left), width = static_cast<double>(window.Width());
    double xa = e.x0 + (ya - e.y0) * slope - left, xb = e.x0 + (yb - e.y0) * slope - left;
    double dy = (yb - ya) * e.dir;
    if (xa > xb) std::swap(xa, xb);  // the area of a straight piece does not depend on its direction
    if (xb <= 0) {                   // wholly left of the window: the full height for every pixel
        cells[0] += dy;
        return;
    }
    if (xa >= width) return;  // wholly right of it: nothing the window shows
    // Cut at the window's sides: the part left of it counts as lying on its left side.
    const double run = xb - xa;
    if (xa < 0) {
        const double outside = dy * (-xa / run);
        cells[0] += outside;
        dy -= outside;
        xa = 0;
    }
    if (xb > width) {
        dy *= (width - xa) / (xb - xa);
        xb = width;
    }
    Deposit(cells.data(), xa, xb, dy);
}

void Rasterizer::Row(int64_t y, float* out) {
    const std::vector<Edge>& edges = outline.Edges();
    const double top = static_cast<double>(y), bottom = top + 1;
    active.erase(std::remove_if(active.begin(), active.end(), [&](uint32_t i) { return edges[i].y1 <= top; }),
                 active.end());
    while (next < order.size() && edges[order[next]].y0 < bottom) {
        if (edges[order[next]].y1 > top) active.push_back(order[next]);
        ++next;
    }
    const int64_t width = window.Width();
    for (const uint32_t i : active)
        Accumulate(edges[i], top);
    double sum = 0;
    if (rule == FillRule::kNonZero) {
        for (int64_t x = 0; x < width; ++x) {
            sum += cells[x];
            cells[x] = 0;
            out[x] = static_cast<float>(std::min(1.0, std::abs(sum)));
        }
    } else {
        for (int64_t x = 0; x < width; ++x) {
            sum += cells[x];
            cells[x] = 0;
            const double v = std::fmod(std::abs(sum), 2.0);
            out[x] = static_cast<float>(v > 1 ? 2 - v : v);
        }
    }
    cells[width] = cells[width + 1] = 0;
}

double Rasterizer::Cost(const Outline& outline, const Window& window) {
    double cost = static_cast<double>(window.Width()) * static_cast<double>(window.Height());
    const double top = static_cast<double>(window.top), bottom = static_cast<double>(window.bottom);
    for (const Edge& e : outline.Edges()) {
        const double y0 = std::max(e.y0, top), y1 = std::min(e.y1, bottom);
        if (y1 <= y0) continue;
        const double share = (y1 - y0) / (e.y1 - e.y0);
        cost += (y1 - y0) + 2 + std::abs(e.x1 - e.x0) * share;
    }
    return cost;
}

}  // namespace raster
