// The planes of layer effects: the blur of shadows and glows and the grown shapes of strokes, against
// their definitions computed directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "composite/EffectPlanes.h"

using fx::Plane;

namespace {

// max over q of v(q) x clamp(r + 1 - |p - q|, 0, 1), outside the plane 0: the definition.
Plane GrownDirectly(const Plane& p, double r) {
    Plane out(p.rect);
    const auto reach = static_cast<int64_t>(std::ceil(r + 1));
    for (int64_t y = p.rect.top; y < p.rect.bottom; ++y)
        for (int64_t x = p.rect.left; x < p.rect.right; ++x) {
            double best = 0;
            for (int64_t dy = -reach; dy <= reach; ++dy)
                for (int64_t dx = -reach; dx <= reach; ++dx) {
                    const double w =
                        std::clamp(r + 1 - std::sqrt(static_cast<double>(dx * dx + dy * dy)), 0.0, 1.0);
                    best = std::max(best, p.At(x + dx, y + dy) * w);
                }
            out.Row(y)[x - p.rect.left] = static_cast<uint8_t>(std::floor(best + 0.5));
        }
    return out;
}

Plane Disk(const lvx::RECT& rect, double cx, double cy, double radius, bool antialiased) {
    Plane p(rect);
    for (int64_t y = rect.top; y < rect.bottom; ++y)
        for (int64_t x = rect.left; x < rect.right; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            const double v = antialiased ? std::clamp(radius - d + 0.5, 0.0, 1.0) : (d <= radius ? 1.0 : 0.0);
            p.Row(y)[x - rect.left] = static_cast<uint8_t>(std::lround(255 * v));
        }
    return p;
}

}  // namespace

// Up to radius 16 the grown shape is the definition exactly, anti-aliased edges included; beyond it,
// exactly for shapes without partial pixels, and within the width of the edge for anti-aliased ones.
TEST(EffectPlanes, GrowMatchesItsDefinition) {
    const lvx::RECT rect{-3, 2, 45, 41};
    for (const double r : {0.5, 1.0, 2.0, 3.0, 4.5, 16.0}) {
        for (const bool aa : {false, true}) {
            const Plane shape = Disk(rect, 20.3, 21.7, 6.4, aa);
            Plane grown = shape;
            fx::Dilate(grown, r);
            EXPECT_EQ(grown.v, GrownDirectly(shape, r).v) << "radius " << r << (aa ? " anti-aliased" : "");
        }
    }
    const lvx::RECT wide{0, 0, 70, 70};
    for (const bool aa : {false, true}) {
        const Plane shape = Disk(wide, 35, 35, 6, aa);
        Plane grown = shape;
        fx::Dilate(grown, 20);
        const Plane direct = GrownDirectly(shape, 20);
        int worst = 0;
        for (size_t i = 0; i < grown.v.size(); ++i)
            worst = std::max(worst, std::abs(grown.v[i] - direct.v[i]));
        EXPECT_LE(worst, aa ? 128 : 0) << (aa ? "anti-aliased" : "binary");
    }
}

// Shrinking (growing the complement, 255 beyond the plane) leaves the interior and clears a band of the
// radius at the plane's edge as at the shape's.
TEST(EffectPlanes, ShrinkByGrowingTheComplement) {
    Plane p(lvx::RECT{0, 0, 10, 10});
    std::fill(p.v.begin(), p.v.end(), 255);
    fx::Invert(p);
    fx::Dilate(p, 2, 255);
    fx::Invert(p);
    for (int64_t y = 0; y < 10; ++y)
        for (int64_t x = 0; x < 10; ++x) {
            const int64_t edge = std::min({x, y, 9 - x, 9 - y});
            EXPECT_EQ(p.At(x, y), edge >= 2 ? 255 : 0) << x << "," << y;
        }
}

// The blur is a normalised Gaussian: a uniform area stays as it is far from its edge, a straight edge
// falls to half across it, the blur is symmetric and moves no mass.
TEST(EffectPlanes, BlurIsANormalisedSymmetricGaussian) {
    for (const double size : {2.0, 10.0, 60.0, 200.0}) {
        const int64_t reach = fx::BlurReach(size);
        ASSERT_GT(reach, 0);
        // A band of 200 across the plane, as tall as the blur reaches twice, so that its middle row
        // sees the band's full height.
        const int64_t half = 2 * reach + 4, mid = 2 * reach + 1;
        Plane p(lvx::RECT{0, 0, static_cast<int32_t>(4 * half), static_cast<int32_t>(2 * mid + 1)});
        for (int64_t y = 0; y < 2 * mid + 1; ++y)
            for (int64_t x = half; x < 3 * half; ++x)
                p.Row(y)[x] = 200;
        fx::Blur(p, size);
        // Far from the edges (the band's rows above and below reach the middle row in full only when
        // the band is taller than the blur: it is, by construction).
        EXPECT_EQ(p.At(2 * half, mid), 200) << size;
        EXPECT_NEAR(p.At(half, mid) + p.At(half - 1, mid), 200, 3) << size;  // the edge: half on each side
        for (int64_t x = 0; x < 2 * half; ++x)
            EXPECT_NEAR(p.At(x, mid), p.At(4 * half - 1 - x, mid), 1) << size << " at " << x;
        EXPECT_EQ(p.At(half - reach - 2, mid), 0) << size;  // nothing beyond the reach
    }
}

// Shifting moves values and fills with 0.
TEST(EffectPlanes, Shifted) {
    Plane p(lvx::RECT{0, 0, 3, 3});
    for (size_t i = 0; i < p.v.size(); ++i)
        p.v[i] = static_cast<uint8_t>(i + 1);
    const Plane s = fx::Shifted(p, lvx::RECT{-1, -1, 4, 4}, 1, 2);
    EXPECT_EQ(s.At(1, 2), 1);
    EXPECT_EQ(s.At(3, 3), 6);  // from (2, 1)
    EXPECT_EQ(s.At(0, 0), 0);
    EXPECT_EQ(s.At(-1, -1), 0);
}
