// Options of layers and groups that change the composite: "blend clipped layers as group" off, artboards
// (their rectangle and background), knockout and blend-if ranges.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DescriptorBuilder.h"
#include "DocumentTest.h"

using namespace psdtest;

namespace {

using Rgba = std::array<int, 4>;

Layer Solid(const Rect& r, const Rgba& c, const std::string& blend = "norm") {
    const int32_t w = r.Width(), h = r.Height();
    Layer l = LayerAt(r, {RawChannel(-1, Flat(w, h, static_cast<uint8_t>(c[3]))),
                          RawChannel(0, Flat(w, h, static_cast<uint8_t>(c[0]))),
                          RawChannel(1, Flat(w, h, static_cast<uint8_t>(c[1]))),
                          RawChannel(2, Flat(w, h, static_cast<uint8_t>(c[2])))});
    l.blendKey = blend;
    return l;
}

std::vector<Layer> Group(std::vector<Layer> inside, const std::string& blend,
                         std::vector<Bytes> blocks = {}) {
    Layer end = LayerAt(Rect{}, {}, "</Layer group>");
    end.additionalInfo = {DividerBlock(3)};
    Layer folder = LayerAt(Rect{}, {}, "group");
    folder.additionalInfo = {DividerBlock(1, blend)};
    for (Bytes& b : blocks)
        folder.additionalInfo.push_back(std::move(b));
    inside.insert(inside.begin(), end);
    inside.push_back(folder);
    return inside;
}

using Result = CompositeResult;

Result Composite(int32_t w, int32_t h, const std::vector<Layer>& layers) {
    Document d = Canvas(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    d.layers = layers;
    return CompositeOf(d.Build());
}

TEST(LayerOptions, BlendClippedLayersAsGroupOff) {
    // Grey 200 beneath; a base in multiply over pixel 0 only; a normal grey 128 clipped to it. As a group
    // the clipped layer replaces the base's colour and the pair multiplies: 200 x 128 = 100. With the
    // option off the base multiplies on its own (78) and the clipped layer, normal, covers it: 128,
    // within the base's shape only.
    const Layer below = Solid(Rect{0, 0, 2, 1}, Rgba{200, 200, 200, 255});
    Layer base = Solid(Rect{0, 0, 1, 1}, Rgba{100, 100, 100, 255}, "mul ");
    Layer clipped = Solid(Rect{0, 0, 2, 1}, Rgba{128, 128, 128, 255});
    clipped.clipping = 1;
    Result r = Composite(2, 1, {below, base, clipped});
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(r.At(0), (Rgba{100, 100, 100, 255}));
    EXPECT_EQ(r.At(1), (Rgba{200, 200, 200, 255}));
    base.additionalInfo.push_back(InfoBlock("clbl", {0, 0, 0, 0}));
    r = Composite(2, 1, {below, base, clipped});
    EXPECT_EQ(r.At(0), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(r.At(1), (Rgba{200, 200, 200, 255}));
    // A clipped layer in its own mode blends with everything beneath, through the base's opacity.
    base.opacity = 128;
    clipped.blendKey = "scrn";
    r = Composite(2, 1, {below, base, clipped});
    // Base: 200 multiplied by 100 at half opacity: 200 + (78 - 200) / 2 = 139; screen 128 over it at
    // half strength: screen(139, 128) = 197, 139 + (197 - 139) x 128 / 255 = 168.
    EXPECT_EQ(r.At(0), (Rgba{168, 168, 168, 255}));
}

Bytes ArtboardBlock(double l, double t, double r, double b, int type, Rgba color = {}) {
    Desc d("artboard");
    if (type == 4) d.Object("Clr ", Rgb(color[0], color[1], color[2]));
    d.Long("artboardBackgroundType", type);
    d.Object("artboardRect",
             Desc("classFloatRect").Double("Top ", t).Double("Left", l).Double("Btom", b).Double("Rght", r));
    return d.Versioned();
}

TEST(LayerOptions, ArtboardsCutTheirContentAndFillTheirBackground) {
    // An artboard over x = 1..3 of a 4 x 1 canvas, its content a layer over the whole canvas at half
    // alpha: outside the artboard nothing, inside the content over the background.
    const Layer content = Solid(Rect{0, 0, 4, 1}, Rgba{0, 0, 0, 128});
    struct Case {
        int type;
        Rgba color;
        Rgba inside;
    };
    const Case cases[] = {
        {1, {}, {127, 127, 127, 255}},             // white
        {2, {}, {0, 0, 0, 255}},                   // black
        {3, {}, {0, 0, 0, 128}},                   // transparent: the content alone
        {4, {10, 200, 60, 0}, {5, 100, 30, 255}},  // its colour
    };
    for (const Case& c : cases) {
        for (const char* mode : {"pass", "norm"}) {
            const Result r = Composite(
                4, 1,
                Group({content}, mode, {InfoBlock("artb", ArtboardBlock(1, 0, 3, 1, c.type, c.color))}));
            ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
            EXPECT_EQ(r.At(0), (Rgba{0, 0, 0, 0})) << c.type << " " << mode;
            EXPECT_EQ(r.At(1), c.inside) << c.type << " " << mode;
            EXPECT_EQ(r.At(2), c.inside) << c.type << " " << mode;
            EXPECT_EQ(r.At(3), (Rgba{0, 0, 0, 0})) << c.type << " " << mode;
        }
    }
    // Settings that cannot be read: the artboard is drawn as a group, and the report says so.
    const Result r = Composite(4, 1, Group({content}, "pass", {InfoBlock("artb", Bytes{0, 0, 0, 16, 1})}));
    EXPECT_EQ(r.At(0), (Rgba{0, 0, 0, 128}));
    EXPECT_NE(std::string(r.report.summary).find("an artboard whose settings cannot be read"),
              std::string::npos)
        << r.report.summary;
}

TEST(LayerOptions, KnockoutRevealsTheGroupsBackdrop) {
    // Two opaque layers overlapping in pixel 1 of 3, the top one multiplying and knocking out.
    Layer lower = Solid(Rect{0, 0, 2, 1}, Rgba{100, 100, 100, 255});
    Layer upper = Solid(Rect{1, 0, 3, 1}, Rgba{128, 128, 128, 255}, "mul ");
    upper.additionalInfo.push_back(InfoBlock("knko", {1, 0, 0, 0}));
    const Layer below = Solid(Rect{0, 0, 3, 1}, Rgba{200, 200, 200, 255});
    // Pass-through: the upper layer multiplies the canvas as it was before the group (200), not the
    // lower layer: 100, where without knockout 50.
    Result r = Composite(3, 1, [&] {
        std::vector<Layer> all = {below};
        for (const Layer& l : Group({lower, upper}, "pass"))
            all.push_back(l);
        return all;
    }());
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(r.At(0), (Rgba{100, 100, 100, 255}));
    EXPECT_EQ(r.At(1), (Rgba{100, 100, 100, 255}));
    EXPECT_EQ(r.At(2), (Rgba{100, 100, 100, 255}));
    EXPECT_STREQ(r.report.summary, "exact: the file holds everything that was drawn");
    // Isolated: it knocks out to the group's transparent start, over which it is kept as it is (128),
    // and the group then goes over the canvas in normal mode.
    r = Composite(3, 1, [&] {
        std::vector<Layer> all = {below};
        for (const Layer& l : Group({lower, upper}, "norm"))
            all.push_back(l);
        return all;
    }());
    EXPECT_EQ(r.At(1), (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(r.At(2), (Rgba{128, 128, 128, 255}));
    // At fill 0 it shows the backdrop alone: a hole through the lower layer.
    upper.additionalInfo.push_back(InfoBlock("iOpa", {0, 0, 0, 0}));
    r = Composite(3, 1, Group({lower, upper}, "norm"));
    EXPECT_EQ(r.At(0), (Rgba{100, 100, 100, 255}));
    EXPECT_EQ(r.At(1), (Rgba{0, 0, 0, 0}));
    // Deep knockout is drawn as shallow, and the report says so.
    upper.additionalInfo = {InfoBlock("knko", {2, 0, 0, 0})};
    r = Composite(3, 1, Group({lower, upper}, "norm"));
    EXPECT_EQ(r.report.knockouts, 1);
}

TEST(LayerOptions, BlendIfRanges) {
    // A layer of greys 50, 150, 250 over a canvas of 0, 100, 220.
    Layer below = Solid(Rect{0, 0, 3, 1}, Rgba{0, 0, 0, 255});
    below.channels = {RawChannel(-1, Flat(3, 1, 255)), RawChannel(0, Bytes{0, 100, 220}),
                      RawChannel(1, Bytes{0, 100, 220}), RawChannel(2, Bytes{0, 100, 220})};
    Layer layer = Solid(Rect{0, 0, 3, 1}, Rgba{0, 0, 0, 255});
    layer.channels = {RawChannel(-1, Flat(3, 1, 255)), RawChannel(0, Bytes{50, 150, 250}),
                      RawChannel(1, Bytes{50, 150, 250}), RawChannel(2, Bytes{50, 150, 250})};
    const auto ranges = [](std::array<uint8_t, 4> source, std::array<uint8_t, 4> underlying) {
        Bytes b;
        for (const uint8_t v : source)
            b.push_back(v);
        for (const uint8_t v : underlying)
            b.push_back(v);
        for (int c = 0; c < 3; ++c)
            for (const uint8_t v : {0, 0, 255, 255, 0, 0, 255, 255})
                b.push_back(static_cast<uint8_t>(v));
        return b;
    };
    struct Case {
        const char* what;
        std::array<uint8_t, 4> source, underlying;
        std::array<int, 3> grey;
    };
    const Case cases[] = {
        {"this layer above 100", {100, 100, 255, 255}, {0, 0, 255, 255}, {0, 150, 250}},
        {"this layer below 200", {0, 0, 200, 200}, {0, 0, 255, 255}, {50, 150, 220}},
        // A split dark end: from 0 at 100 to all at 200; 150 shows half, mixing to 125.
        {"split", {100, 200, 255, 255}, {0, 0, 255, 255}, {0, 125, 250}},
        {"underlying below 200", {0, 0, 255, 255}, {0, 0, 200, 200}, {50, 150, 220}},
    };
    for (const Case& c : cases) {
        layer.blendingRanges = ranges(c.source, c.underlying);
        const Result r = Composite(3, 1, {below, layer});
        ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(r.At(i)[0], c.grey[i]) << c.what << " " << i;
        EXPECT_EQ(r.report.blendIf, 0) << c.what;
    }
}

}  // namespace
