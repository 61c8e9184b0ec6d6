// Vector paths: the records of a vector mask, the rasteriser's coverage against exact areas, the path
// operations, and paths a damaged file could hold.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "PathBuilder.h"
#include "PsdBuilder.h"
#include "format/PathRecords.h"
#include "vector/PathCoverage.h"
#include "vector/Rasterizer.h"

using psdtest::Bytes;
using raster::FillRule;
using raster::Outline;
using raster::Point;
using raster::Rasterizer;
using raster::Window;

namespace {

CZanBytes View(const Bytes& b) {
    CZanBytes out;
    CZanReader(b.data(), b.size()).TakeAt(0, b.size(), out);
    return out;
}

// Coverage of every row of window.
std::vector<float> Cover(const Outline& o, FillRule rule, const Window& w) {
    std::vector<float> out(static_cast<size_t>(w.Width() * w.Height()));
    Rasterizer r(o, rule, w);
    for (int64_t y = w.top; y < w.bottom; ++y)
        r.Row(y, out.data() + (y - w.top) * w.Width());
    return out;
}

Outline Rect(double l, double t, double r, double b, bool clockwise = true) {
    Outline o;
    const Point p[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    const Point q[4] = {{l, t}, {l, b}, {r, b}, {r, t}};
    o.Polygon(clockwise ? p : q, 4);
    return o;
}

TEST(Rasterizer, CoverageIsTheAreaInsideEachPixel) {
    // A rectangle with fractional sides: each pixel gets exactly its share.
    const std::vector<float> c = Cover(Rect(1.25, 0.5, 3.75, 2), FillRule::kNonZero, Window{0, 0, 5, 3});
    const float want[15] = {0, 0.375f, 0.5f, 0.375f, 0,  // row 0: half the height
                            0, 0.75f,  1,    0.75f,  0,  // row 1
                            0, 0,      0,    0,      0};
    for (int i = 0; i < 15; ++i)
        EXPECT_NEAR(c[static_cast<size_t>(i)], want[i], 1e-6) << i;
    // A slanted triangle: the coverage adds up to its area whatever the slopes.
    Outline tri;
    const Point p[3] = {{0.3, 0.2}, {9.7, 3.1}, {2.2, 7.9}};
    tri.Polygon(p, 3);
    const std::vector<float> t = Cover(tri, FillRule::kNonZero, Window{0, 0, 10, 8});
    const double area =
        std::abs((p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y)) / 2;
    EXPECT_NEAR(std::accumulate(t.begin(), t.end(), 0.0), area, 1e-4);
}

TEST(Rasterizer, CurvesFillTheirArea) {
    // A circle of radius 20 from four Bezier quarters (Photoshop's ellipse): within 0.2 % of pi r^2 (the
    // chords that replace the curves lie inside it).
    const double r = 20, k = 0.5522847498 * r, cx = 25, cy = 25;
    Outline o;
    o.MoveTo(Point{cx + r, cy});
    o.CubicTo(Point{cx + r, cy + k}, Point{cx + k, cy + r}, Point{cx, cy + r});
    o.CubicTo(Point{cx - k, cy + r}, Point{cx - r, cy + k}, Point{cx - r, cy});
    o.CubicTo(Point{cx - r, cy - k}, Point{cx - k, cy - r}, Point{cx, cy - r});
    o.CubicTo(Point{cx + k, cy - r}, Point{cx + r, cy - k}, Point{cx + r, cy});
    o.Close();
    const std::vector<float> c = Cover(o, FillRule::kNonZero, Window{0, 0, 50, 50});
    EXPECT_NEAR(std::accumulate(c.begin(), c.end(), 0.0), 3.14159265 * r * r, 2.5);
}

TEST(Rasterizer, FillRulesAndWindows) {
    // Two overlapping squares drawn the same way round: non-zero fills the overlap, even-odd empties it.
    Outline o = Rect(0, 0, 4, 4);
    const Point second[4] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    o.Polygon(second, 4);
    EXPECT_FLOAT_EQ(Cover(o, FillRule::kNonZero, Window{3, 3, 4, 4})[0], 1);
    EXPECT_FLOAT_EQ(Cover(o, FillRule::kEvenOdd, Window{3, 3, 4, 4})[0], 0);
    EXPECT_FLOAT_EQ(Cover(o, FillRule::kEvenOdd, Window{1, 1, 2, 2})[0], 1);
    // A window that cuts a slanted shape gives the same pixels as a wider one.
    Outline tri;
    const Point p[3] = {{-5.5, -3}, {12.25, 4.5}, {1, 14}};
    tri.Polygon(p, 3);
    const std::vector<float> wide = Cover(tri, FillRule::kNonZero, Window{-8, -4, 14, 15});
    const std::vector<float> cut = Cover(tri, FillRule::kNonZero, Window{0, 2, 6, 9});
    for (int64_t y = 2; y < 9; ++y)
        for (int64_t x = 0; x < 6; ++x)
            EXPECT_NEAR(cut[static_cast<size_t>((y - 2) * 6 + x)],
                        wide[static_cast<size_t>((y + 4) * 22 + x + 8)], 1e-5)
                << x << "," << y;
}

std::vector<uint8_t> MaskRow(const Bytes& bytes, uint32_t w, uint32_t h, int64_t y) {
    const psd::VectorPath path = psd::ReadVectorMask(View(bytes), w, h);
    EXPECT_TRUE(path.failure.empty()) << path.failure;
    raster::PathCoverage c(path, Window{0, 0, w, h});
    std::vector<uint8_t> row(w);
    for (int64_t r = 0; r <= y; ++r)
        c.Row(r, row.data());
    return row;
}

TEST(PathCoverage, OperationsCombineComponents) {
    // Two squares side by side overlapping in columns 4..5, each operation in turn.
    struct Case {
        int16_t first, second;
        uint32_t flags;
        uint8_t want[8];  // columns 1, 3, 5, 7 at row 2 ... and whether 0 or 255 elsewhere
    };
    const Case cases[] = {
        {1, 1, 0, {0, 255, 255, 255, 255, 255, 255, 0}},   // combine
        {1, 2, 0, {0, 255, 255, 255, 0, 0, 0, 0}},         // subtract the front shape
        {1, 3, 0, {0, 0, 0, 0, 255, 255, 0, 0}},           // intersect
        {1, 0, 0, {0, 255, 255, 255, 0, 0, 255, 0}},       // exclude
        {2, 1, 0, {255, 0, 0, 0, 255, 255, 255, 255}},     // a subtracting first component starts full
        {3, 1, 0, {0, 255, 255, 255, 255, 255, 255, 0}},   // so does an intersecting one
        {1, 1, 1, {255, 0, 0, 0, 0, 0, 0, 255}},           // inverted
        {1, -1, 0, {0, 255, 255, 255, 255, 255, 255, 0}},  // -1: one component, the non-zero rule
    };
    for (const Case& c : cases) {
        psdtest::VectorMaskBytes m(c.flags, 10, 4);
        m.Polygon({{1, 0}, {6, 0}, {6, 4}, {1, 4}}, c.first);
        m.Polygon({{4, 0}, {9, 0}, {9, 4}, {4, 4}}, c.second);
        const std::vector<uint8_t> row = MaskRow(m.Build(), 10, 4, 2);
        const int columns[8] = {0, 1, 2, 3, 4, 5, 7, 9};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(row[static_cast<size_t>(columns[i])], c.want[i])
                << "ops " << c.first << "," << c.second << " flags " << c.flags << " column " << columns[i];
    }
}

TEST(PathRecords, KnotsSubpathsAndComponents) {
    psdtest::VectorMaskBytes m(4, 100, 50);  // disabled
    m.Record(8, Bytes{0, 1});                // initial fill: starts full
    m.Polygon({{10, 5}, {20, 5}, {20, 25}}, 1);
    m.Polygon({{30, 5}, {40, 5}}, -1, false);
    m.Polygon({{50, 5}, {60, 5}, {60, 25}, {50, 25}}, 2);
    const psd::VectorPath p = psd::ReadVectorMask(View(m.Build()), 100, 50);
    EXPECT_TRUE(p.failure.empty()) << p.failure;
    EXPECT_TRUE(p.disabled);
    EXPECT_FALSE(p.inverted);
    EXPECT_TRUE(p.startsFull);
    ASSERT_EQ(p.components.size(), 2u);
    ASSERT_EQ(p.components[0].subpaths.size(), 2u);
    EXPECT_FALSE(p.components[0].subpaths[1].closed);
    EXPECT_EQ(p.components[1].operation, psd::PathOperation::kSubtract);
    EXPECT_NEAR(p.components[1].subpaths[0].knots[2].anchor.x, 60, 1e-5);
    EXPECT_NEAR(p.components[1].subpaths[0].knots[2].anchor.y, 25, 1e-5);
    EXPECT_EQ(p.knotCount, 9u);
    raster::Bounds b;
    ASSERT_TRUE(raster::PathBounds(p, b));
    EXPECT_NEAR(b.left, 10, 1e-5);
    EXPECT_NEAR(b.bottom, 25, 1e-5);
    const raster::PixelBox box = raster::PathBox(p);
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.right, 60);
}

TEST(PathRecords, DamagedRecordsKeepWhatCameBefore) {
    struct Case {
        const char* what;
        Bytes bytes;
        const char* failure;
        size_t components;
    };
    psdtest::VectorMaskBytes good(0, 10, 10);
    good.Polygon({{1, 1}, {5, 1}, {5, 5}}, 1);
    Bytes tooMany = good.Build();
    tooMany[8 + 26 + 2] = 0x7F;  // the subpath claims 32,515 knots
    Bytes unknown = good.Build();
    psdtest::VectorMaskBytes u(0, 10, 10);
    u.Record(42, {});
    psdtest::PutBytes(unknown, Bytes(u.Build().begin() + 8 + 26, u.Build().end()));
    Bytes cut = good.Build();
    cut.resize(cut.size() - 26);  // the last knot is gone
    Bytes stray = good.Build();
    stray.resize(8 + 26);
    psdtest::VectorMaskBytes k(0, 10, 10);
    k.Record(1, {});
    psdtest::PutBytes(stray, Bytes(k.Build().begin() + 8 + 26, k.Build().end()));
    Bytes version = good.Build();
    version[3] = 2;
    const Case cases[] = {
        {"too many knots", tooMany, "a subpath of 32515 knots in 3 records", 1},
        {"unknown record", unknown, "an unknown path record 42", 1},
        {"cut short", cut, "a subpath of 3 knots in 2 records", 1},
        {"stray knot", stray, "a knot outside a subpath", 0},
        {"version", version, "an unknown vector mask version 2", 1},
        {"no flags", Bytes{0, 0, 0, 3}, "the vector mask ends before its flags", 0},
    };
    for (const Case& c : cases) {
        const psd::VectorPath p = psd::ReadVectorMask(View(c.bytes), 10, 10);
        EXPECT_EQ(p.failure, c.failure) << c.what;
        EXPECT_EQ(p.components.size(), c.components) << c.what;
        // Whatever was read draws without trouble.
        raster::PathCoverage cov(p, Window{0, 0, 10, 10});
        std::vector<uint8_t> row(10);
        for (int y = 0; y < 10; ++y)
            cov.Row(y, row.data());
    }
}

TEST(PathCoverage, CostlyPathsAreRefused) {
    // Many components, each across the whole window: more work than the window can justify.
    psdtest::VectorMaskBytes m(0, 64, 64);
    for (int i = 0; i < 2000; ++i)
        m.Polygon({{0, 0}, {64, 0}, {64, 64}, {0, 64}}, 0);
    const psd::VectorPath p = psd::ReadVectorMask(View(m.Build()), 64, 64);
    raster::PathCoverage c(p, Window{0, 0, 64, 64});
    EXPECT_NE(c.Failure().find("too costly"), std::string::npos) << c.Failure();
    std::vector<uint8_t> row(64, 7);
    c.Row(0, row.data());  // a refused path draws nothing
    EXPECT_EQ(row[10], 0);

    // Curves whose control points lie far outside the canvas flatten to a bounded number of edges.
    Outline o;
    o.MoveTo(Point{0, 0});
    for (int i = 0; i < 64; ++i)
        o.CubicTo(Point{-8e6, 3e6}, Point{9e6, -7e6}, Point{static_cast<double>(i), 1});
    o.Close();
    EXPECT_LE(o.Edges().size(), 64u * 1024 + 1);
    EXPECT_FALSE(o.Overflowed());
}

}  // namespace
