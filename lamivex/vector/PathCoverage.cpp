#include "vector/PathCoverage.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace raster {

namespace {

Point At(const psd::PathPoint& p) {
    return Point{p.x, p.y};
}

}  // namespace

Outline ComponentOutline(const psd::PathComponent& component) {
    Outline o;
    for (const psd::Subpath& s : component.subpaths) {
        const size_t n = s.knots.size();
        if (n < 2) continue;
        o.MoveTo(At(s.knots[0].anchor));
        // The segment from knot i to knot i + 1 leaves i by its control point after and reaches i + 1 by
        // its control point before; a closed subpath returns to its first knot the same way.
        const size_t segments = s.closed ? n : n - 1;
        for (size_t i = 0; i < segments; ++i) {
            const psd::PathKnot& a = s.knots[i];
            const psd::PathKnot& b = s.knots[(i + 1) % n];
            o.CubicTo(At(a.after), At(b.before), At(b.anchor));
        }
        o.Close();
    }
    return o;
}

struct PathCoverage::Part {
    Part(const psd::PathComponent& c, const Window& window)
        : operation(c.operation), outline(ComponentOutline(c)) {
        if (outline.Empty() || outline.Overflowed()) return;
        const auto clampX = [&](double v) {
            return std::clamp<double>(v, static_cast<double>(window.left), static_cast<double>(window.right));
        };
        const auto clampY = [&](double v) {
            return std::clamp<double>(v, static_cast<double>(window.top), static_cast<double>(window.bottom));
        };
        box = Window{static_cast<int64_t>(std::floor(clampX(outline.Left()))),
                     static_cast<int64_t>(std::floor(clampY(outline.Top()))),
                     static_cast<int64_t>(std::ceil(clampX(outline.Right()))),
                     static_cast<int64_t>(std::ceil(clampY(outline.Bottom())))};
        if (box.Width() > 0 && box.Height() > 0) raster.emplace(outline, FillRule::kNonZero, box);
    }

    psd::PathOperation operation;
    Outline outline;
    // The part of the window the component can cover, and its rows there (none when it covers nothing).
    Window box{0, 0, 0, 0};
    std::optional<Rasterizer> raster;
};

PathCoverage::PathCoverage(const psd::VectorPath& path, const Window& window)
    : window(window), inverted(path.inverted) {
    const int64_t width = std::max<int64_t>(window.Width(), 0);
    row.resize(static_cast<size_t>(width));
    part.resize(static_cast<size_t>(width));
    startsFull = path.startsFull;
    if (!path.components.empty()) {
        const psd::PathOperation first = path.components.front().operation;
        if (first == psd::PathOperation::kSubtract || first == psd::PathOperation::kIntersect)
            startsFull = true;
    }
    double work = 0;
    for (const psd::PathComponent& c : path.components) {
        auto p = std::make_unique<Part>(c, window);
        if (p->outline.Overflowed()) {
            failure = "a path of more than " + std::to_string(Outline::kMaxEdges) + " edges";
            parts.clear();
            return;
        }
        if (p->raster) work += Rasterizer::Cost(p->outline, p->box);
        // Intersecting clears the rest of every row.
        if (p->operation == psd::PathOperation::kIntersect)
            work += static_cast<double>(width) * window.Height();
        parts.push_back(std::move(p));
    }
    const double pixels =
        static_cast<double>(width) * static_cast<double>(std::max<int64_t>(window.Height(), 0));
    if (work > kWorkPerPixel * pixels + 1e6) {
        failure = "a path too costly to draw (" + std::to_string(path.components.size()) + " components, " +
                  std::to_string(path.knotCount) + " knots)";
        parts.clear();
    }
}

PathCoverage::~PathCoverage() = default;

void PathCoverage::Row(int64_t y, float* out) {
    const auto width = static_cast<int64_t>(row.size());
    std::fill(out, out + width, startsFull ? 1.0f : 0.0f);
    for (const std::unique_ptr<Part>& p : parts) {
        // What the component covers in this row: part[x0 .. x1), nothing elsewhere.
        const bool inside = p->raster && y >= p->box.top && y < p->box.bottom;
        const int64_t x0 = inside ? p->box.left - window.left : 0,
                      x1 = inside ? p->box.right - window.left : 0;
        if (inside) p->raster->Row(y, part.data() + x0);
        switch (p->operation) {
            case psd::PathOperation::kCombine:
                for (int64_t x = x0; x < x1; ++x)
                    out[x] = out[x] + part[x] - out[x] * part[x];
                break;
            case psd::PathOperation::kSubtract:
                for (int64_t x = x0; x < x1; ++x)
                    out[x] = out[x] * (1 - part[x]);
                break;
            case psd::PathOperation::kIntersect:
                std::fill(out, out + x0, 0.0f);
                for (int64_t x = x0; x < x1; ++x)
                    out[x] *= part[x];
                std::fill(out + x1, out + width, 0.0f);
                break;
            case psd::PathOperation::kExclude:
                for (int64_t x = x0; x < x1; ++x)
                    out[x] = out[x] + part[x] - 2 * out[x] * part[x];
                break;
        }
    }
    if (inverted)
        for (int64_t x = 0; x < width; ++x)
            out[x] = 1 - out[x];
}

void PathCoverage::Row(int64_t y, uint8_t* out) {
    Row(y, row.data());
    for (size_t x = 0; x < row.size(); ++x)
        out[x] = static_cast<uint8_t>(std::lround(std::clamp(row[x], 0.0f, 1.0f) * 255.0f));
}

bool PathBounds(const psd::VectorPath& path, Bounds& box) {
    bool any = false;
    for (const psd::PathComponent& c : path.components) {
        const Outline o = ComponentOutline(c);
        if (o.Empty()) continue;
        box.left = any ? std::min(box.left, o.Left()) : o.Left();
        box.top = any ? std::min(box.top, o.Top()) : o.Top();
        box.right = any ? std::max(box.right, o.Right()) : o.Right();
        box.bottom = any ? std::max(box.bottom, o.Bottom()) : o.Bottom();
        any = true;
    }
    return any;
}

PixelBox PathBox(const psd::VectorPath& path) {
    Bounds b;
    if (!PathBounds(path, b)) return PixelBox{};
    // Whole pixels the edges reach; the file's fixed point leaves a whole number a hair off.
    const auto down = [](double v) {
        return static_cast<int64_t>(std::floor(std::clamp(v, -1e9, 1e9) + 1e-3));
    };
    const auto up = [](double v) { return static_cast<int64_t>(std::ceil(std::clamp(v, -1e9, 1e9) - 1e-3)); };
    return PixelBox{down(b.left), down(b.top), up(b.right), up(b.bottom)};
}

}  // namespace raster
