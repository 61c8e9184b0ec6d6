// LamivexDoc_Composite of documents in other colour modes and depths than 8-bit RGB: composited in the
// document's own space and depth, then converted as the document's stored image is. Each case builds a
// document with layers and its twin without layers whose stored image holds the expected values,
// worked out here at the document's depth; the twin's composite is its stored image, through the same
// conversion to RGBA, so the comparison is of the compositing alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "DescriptorBuilder.h"
#include "DocumentTest.h"

using namespace psdtest;

namespace {

struct Kind {
    const char* name;
    uint16_t mode;
    uint16_t depth;
    int channels;
};

// v on 0..1 of the full scale as a stored sample of depth bits (big-endian; 32 bits: the float).
void PutSample(Bytes& out, double v, int depth) {
    if (depth == 8) {
        Put8(out, static_cast<uint8_t>(std::lround(v * 255)));
    } else if (depth == 16) {
        Put16(out, static_cast<uint16_t>(std::lround(v * 65535)));
    } else {
        const auto f = static_cast<float>(v);
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        Put32(out, bits);
    }
}

// A plane of w x h samples, all v.
Bytes Plane(int32_t w, int32_t h, double v, int depth) {
    Bytes out;
    for (int32_t i = 0; i < w * h; ++i)
        PutSample(out, v, depth);
    return out;
}

// The value v as the document stores it, so that the test's arithmetic sees what the compositor sees.
double Quantised(double v, int depth) {
    if (depth == 8) return std::lround(v * 255) / 255.0;
    if (depth == 16) return std::lround(v * 65535) / 65535.0;
    return static_cast<float>(v);
}

// A layer over r: colour samples colour[c], alpha a, all at the document's depth.
Layer Solid(const Kind& k, const Rect& r, const std::vector<double>& colour, double a,
            const char* blend = "norm") {
    Layer layer = LayerAt(r, {RawChannel(-1, Plane(r.Width(), r.Height(), a, k.depth))});
    for (int c = 0; c < k.channels; ++c)
        layer.channels.push_back(RawChannel(
            static_cast<int16_t>(c), Plane(r.Width(), r.Height(), colour[static_cast<size_t>(c)], k.depth)));
    layer.blendKey = blend;
    return layer;
}

// A document of kind k, w x h, with layers and a merged image of colour (opaque).
Bytes Doc(const Kind& k, int32_t w, int32_t h, const std::vector<Layer>& layers,
          const std::vector<double>& merged) {
    Document d =
        Canvas(static_cast<uint32_t>(w), static_cast<uint32_t>(h), static_cast<uint16_t>(k.channels));
    d.depth = k.depth;
    d.colorMode = k.mode;
    d.layers = layers;
    d.mergedPlanes.clear();
    for (int c = 0; c < k.channels; ++c)
        d.mergedPlanes.push_back(Plane(w, h, merged[static_cast<size_t>(c)], k.depth));
    return d.Build();
}

using Pixels = CompositeResult;

Pixels Composite(const Bytes& bytes) {
    return CompositeOf(bytes);
}

// The stored image of a document without layers, as the composite gives it: converted as a composite is.
Pixels Merged(const Bytes& bytes) {
    Pixels r = Composite(bytes);
    EXPECT_EQ(r.code, LAMIVEX_OK) << r.message;
    return r;
}

// The composite of `layers` against the stored image of `expected`, within tolerance a value.
void ExpectComposite(const Kind& k, int32_t w, int32_t h, const std::vector<Layer>& layers,
                     const std::vector<double>& expected, int tolerance = 1) {
    const Pixels got = Composite(Doc(k, w, h, layers, expected));
    const Pixels want = Merged(Doc(k, w, h, {}, expected));
    ASSERT_EQ(got.code, LAMIVEX_OK) << k.name << ": " << got.message;
    ASSERT_EQ(want.code, LAMIVEX_OK) << k.name << ": " << want.message;
    for (size_t i = 0; i < got.pixels.size(); ++i)
        ASSERT_NEAR(got.pixels[i], want.pixels[i], tolerance) << k.name << ", byte " << i;
}

const Kind kKinds[] = {
    {"greyscale 8", 1, 8, 1}, {"greyscale 16", 1, 16, 1}, {"greyscale 32", 1, 32, 1},
    {"CMYK 8", 4, 8, 4},      {"CMYK 16", 4, 16, 4},      {"Lab 8", 9, 8, 3},
    {"Lab 16", 9, 16, 3},     {"RGB 16", 3, 16, 3},       {"RGB 32", 3, 32, 3},
};

// A colour of kind k that each channel sets apart: channel c at base + c / 10 (Lab's a and b near
// their middle, so that the colour lies inside sRGB); base is at most 0.6.
std::vector<double> Colour(const Kind& k, double base) {
    std::vector<double> v;
    for (int c = 0; c < k.channels; ++c)
        v.push_back(k.mode == 9 && c > 0 ? 0.45 + base / 10 + c / 20.0 : base + c / 10.0);
    return v;
}

}  // namespace

// A half-transparent layer in normal and in multiply over an opaque one, in every kind: the blend works
// on the stored values at the document's depth (CMYK's stored 1.0 is no ink, so multiply adds ink, as
// multiply darkens RGB), the alpha plane is read at the depth, and 32-bit documents blend linear light.
TEST(ModesComposite, BlendsInTheDocumentsSpaceAndDepth) {
    const Rect r{0, 0, 4, 2};
    for (const Kind& k : kKinds) {
        const std::vector<double> b = Colour(k, 0.6), s = Colour(k, 0.2);
        const double a = Quantised(0.5, k.depth);
        for (const char* mode : {"norm", "mul "}) {
            if (k.mode == 9 && std::string(mode) != "norm") continue;  // Photoshop offers no multiply in Lab
            std::vector<double> expected;
            for (int c = 0; c < k.channels; ++c) {
                const double bc = Quantised(b[static_cast<size_t>(c)], k.depth);
                const double sc = Quantised(s[static_cast<size_t>(c)], k.depth);
                const double blended = std::string(mode) == "norm" ? sc : bc * sc;
                expected.push_back(bc + (blended - bc) * a);
            }
            SCOPED_TRACE(mode);
            ExpectComposite(k, 4, 2, {Solid(k, r, b, 1.0), Solid(k, r, s, a, mode)}, expected);
        }
    }
}

// The blend of a linear-light document differs from the same values blended as sRGB-encoded ones: half
// of white over black is 0.5 linear, which the sRGB curve makes 188, not 128.
TEST(ModesComposite, FloatDocumentsBlendLinearLight) {
    const Kind grey32{"greyscale 32", 1, 32, 1};
    const Rect r{0, 0, 1, 1};
    const Pixels got =
        Composite(Doc(grey32, 1, 1, {Solid(grey32, r, {0.0}, 1.0), Solid(grey32, r, {1.0}, 0.5)}, {0}));
    ASSERT_EQ(got.code, LAMIVEX_OK) << got.message;
    EXPECT_NEAR(got.pixels[0], 188, 1);
    EXPECT_EQ(got.pixels[3], 255);
}

// A user mask stored at the document's depth weakens the layer by its value; outside the mask's
// rectangle its default colour (here black: hidden) holds.
TEST(ModesComposite, MasksAtTheDocumentsDepth) {
    for (const Kind& k :
         {Kind{"greyscale 16", 1, 16, 1}, Kind{"CMYK 8", 4, 8, 4}, Kind{"RGB 32", 3, 32, 3}}) {
        SCOPED_TRACE(k.name);
        const Rect r{0, 0, 2, 1}, maskRect{0, 0, 1, 1};
        const std::vector<double> b = Colour(k, 0.7), s = Colour(k, 0.1);
        Layer top = Solid(k, r, s, 1.0);
        top.channels.push_back(RawChannel(-2, Plane(1, 1, 0.5, k.depth)));
        top.maskData = MaskData(maskRect, 0, 0);
        // The mask's 0.5 as the compositor takes it: an 8-bit level.
        const double m = std::lround(0.5 * 255) / 255.0;
        std::vector<double> left, right;
        for (int c = 0; c < k.channels; ++c) {
            const double bc = Quantised(b[static_cast<size_t>(c)], k.depth);
            left.push_back(bc + (Quantised(s[static_cast<size_t>(c)], k.depth) - bc) * m);
            right.push_back(bc);
        }
        const Pixels got = Composite(Doc(k, 2, 1, {Solid(k, r, b, 1.0), top}, left));
        const Pixels masked = Merged(Doc(k, 1, 1, {}, left));
        const Pixels hidden = Merged(Doc(k, 1, 1, {}, right));
        ASSERT_EQ(got.code, LAMIVEX_OK) << got.message;
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_NEAR(got.pixels[i], masked.pixels[i], 1) << "masked, byte " << i;
            EXPECT_NEAR(got.pixels[4 + i], hidden.pixels[i], 1) << "outside the mask, byte " << i;
        }
    }
}

// Groups and clipping go through the same walk: a clipped layer takes the base's shape, an isolated
// group at half opacity fades its content, in a CMYK document.
TEST(ModesComposite, GroupsAndClippingInCmyk) {
    const Kind cmyk{"CMYK 8", 4, 8, 4};
    const Rect all{0, 0, 2, 1}, left{0, 0, 1, 1};
    const std::vector<double> paper = Colour(cmyk, 0.6), ink = Colour(cmyk, 0.1), base = Colour(cmyk, 0.3);
    Layer clipped = Solid(cmyk, all, ink, 1.0);
    clipped.clipping = 1;
    Layer end = LayerAt(Rect{}, {}, "</Layer group>");
    end.additionalInfo = {DividerBlock(3)};
    Layer folder = LayerAt(Rect{}, {}, "group");
    folder.additionalInfo = {DividerBlock(1, "norm")};
    folder.opacity = 128;
    const Pixels got = Composite(
        Doc(cmyk, 2, 1, {Solid(cmyk, all, paper, 1.0), end, Solid(cmyk, left, base, 1.0), clipped, folder},
            paper));
    ASSERT_EQ(got.code, LAMIVEX_OK) << got.message;
    // Left: the clipped ink at the group's half opacity over the paper; right: the paper alone (the
    // clipped layer reaches no further than its base).
    std::vector<double> mixed;
    for (int c = 0; c < 4; ++c) {
        const double p = Quantised(paper[static_cast<size_t>(c)], 8),
                     i = Quantised(ink[static_cast<size_t>(c)], 8);
        mixed.push_back(p + (i - p) * 128 / 255.0);
    }
    const Pixels leftWant = Merged(Doc(cmyk, 1, 1, {}, mixed));
    const Pixels rightWant = Merged(Doc(cmyk, 1, 1, {}, paper));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(got.pixels[i], leftWant.pixels[i], 1) << "byte " << i;
        EXPECT_NEAR(got.pixels[4 + i], rightWant.pixels[i], 1) << "byte " << i;
    }
}

// Adjustments made for RGB pixels: drawn on 8-bit greyscale (as on a grey pixel) and 8-bit CMYK (tables
// the same for every channel, black included); at other depths they are left out and reported.
TEST(ModesComposite, AdjustmentsInOtherModes) {
    const struct {
        Kind kind;
        bool applied;
    } cases[] = {{{"greyscale 8", 1, 8, 1}, true},
                 {{"CMYK 8", 4, 8, 4}, true},
                 {{"greyscale 16", 1, 16, 1}, false},
                 {{"CMYK 16", 4, 16, 4}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind.name);
        const Kind& k = c.kind;
        const Rect r{0, 0, 1, 1};
        Layer invert = LayerAt(Rect{}, {}, "invert");
        invert.additionalInfo.push_back(InfoBlock("nvrt", {}));
        const std::vector<double> v = Colour(k, 0.2);
        std::vector<double> inverted;
        for (double x : v)
            inverted.push_back(1 - Quantised(x, k.depth));
        const Pixels got = Composite(Doc(k, 1, 1, {Solid(k, r, v, 1.0), invert}, v));
        ASSERT_EQ(got.code, LAMIVEX_OK) << got.message;
        EXPECT_EQ(got.report.adjustments, c.applied ? 0 : 1) << got.report.summary;
        // Left out for the mode and depth, not for its block, and the report says which.
        EXPECT_EQ(std::string(got.report.summary)
                          .find("an invert adjustment is not applied: it is not drawn in "
                                "this colour mode and depth") != std::string::npos,
                  !c.applied)
            << got.report.summary;
        const Pixels want = Merged(Doc(k, 1, 1, {}, c.applied ? inverted : v));
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(got.pixels[i], want.pixels[i], 1) << "byte " << i;
    }
}

// A fill layer that stores no pixels is drawn from its description in RGB documents of every depth:
// its sRGB colour, as linear light in a 32-bit document, comes back out of the conversion unchanged.
TEST(ModesComposite, DescribedFillsAtEveryRgbDepth) {
    for (const Kind& k : {Kind{"RGB 16", 3, 16, 3}, Kind{"RGB 32", 3, 32, 3}}) {
        SCOPED_TRACE(k.name);
        Layer fill = LayerAt(
            Rect{}, {RawChannel(-1, {}), RawChannel(0, {}), RawChannel(1, {}), RawChannel(2, {})}, "fill");
        fill.additionalInfo = {InfoBlock("SoCo", Desc("null").Object("Clr ", Rgb(200, 100, 50)).Versioned())};
        const Pixels got = Composite(Doc(k, 2, 1, {fill}, {0, 0, 0}));
        ASSERT_EQ(got.code, LAMIVEX_OK) << got.message;
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_NEAR(got.pixels[4 * i], 200, 1);
            EXPECT_NEAR(got.pixels[4 * i + 1], 100, 1);
            EXPECT_NEAR(got.pixels[4 * i + 2], 50, 1);
            EXPECT_EQ(got.pixels[4 * i + 3], 255);
        }
        EXPECT_EQ(got.report.fills, 0) << got.report.summary;
    }
}

// Knockout and blend-if ranges read the canvas as 8-bit RGB: in other documents the layer is drawn
// without them (as a plain layer in normal mode), and the report counts and names each.
TEST(ModesComposite, KnockoutAndBlendIfAreLeftOutAndReported) {
    for (const Kind& k : {Kind{"greyscale 16", 1, 16, 1}, Kind{"CMYK 8", 4, 8, 4}}) {
        SCOPED_TRACE(k.name);
        const Rect r{0, 0, 2, 1};
        const std::vector<double> b = Colour(k, 0.6), s = Colour(k, 0.2);
        Layer upper = Solid(k, r, s, 1.0);
        upper.additionalInfo.push_back(InfoBlock("knko", {1, 0, 0, 0}));
        // "This layer" above 100 on the composite grey: a range Photoshop would apply.
        upper.blendingRanges = {100, 100, 255, 255, 0, 0, 255, 255};
        const Pixels got = Composite(Doc(k, 2, 1, {Solid(k, r, b, 1.0), upper}, b));
        ASSERT_EQ(got.code, LAMIVEX_OK) << got.message;
        std::vector<double> top;
        for (double v : s)
            top.push_back(Quantised(v, k.depth));
        const Pixels want = Merged(Doc(k, 2, 1, {}, top));
        for (size_t i = 0; i < got.pixels.size(); ++i)
            EXPECT_NEAR(got.pixels[i], want.pixels[i], 1) << "byte " << i;
        EXPECT_EQ(got.report.knockouts, 1);
        EXPECT_EQ(got.report.blendIf, 1);
        const std::string summary = got.report.summary;
        EXPECT_EQ(summary.rfind("approximate: ", 0), 0u) << summary;
        EXPECT_NE(summary.find("its knockout is drawn in 8-bit RGB documents only"), std::string::npos)
            << summary;
        EXPECT_NE(summary.find("its blend-if ranges are applied in 8-bit RGB documents only"),
                  std::string::npos)
            << summary;
    }
}

namespace {

struct Rendered {
    int32_t code = -1;
    LamivexRect rect{};
    std::vector<uint8_t> pixels;
    std::string summary;
};

Rendered Render(const Bytes& bytes, int32_t index) {
    Rendered r;
    Opened o = OpenBytes(bytes);
    EXPECT_EQ(o.code, LAMIVEX_OK) << o.message;
    if (o.code != LAMIVEX_OK) return r;
    LamivexError error{};
    r.code = LamivexDoc_RenderLayerRect(o.doc.get(), index, &r.rect, &error);
    if (r.code != LAMIVEX_OK) return r;
    r.pixels.assign(static_cast<size_t>(LamivexDoc_ImageSize(&r.rect)), 0x5A);
    LamivexCompositeReport report{};
    r.code = LamivexDoc_RenderLayer(o.doc.get(), index, nullptr, r.pixels.data(), r.pixels.size(), nullptr,
                                    &report, &error);
    r.summary = report.summary;
    return r;
}

}  // namespace

// A layer rendered alone in another mode or depth is drawn as the composite draws it there: the same
// pixels as the composite of a document that holds that layer only, over its rectangle.
TEST(ModesComposite, LayersRenderAloneInTheDocumentsSpace) {
    for (const Kind& k : {Kind{"greyscale 16", 1, 16, 1}, Kind{"CMYK 8", 4, 8, 4}, Kind{"Lab 16", 9, 16, 3},
                          Kind{"RGB 32", 3, 32, 3}}) {
        SCOPED_TRACE(k.name);
        const Rect all{0, 0, 4, 2}, part{1, 0, 3, 2};
        Layer top = Solid(k, part, Colour(k, 0.3), Quantised(0.5, k.depth), "mul ");
        const Rendered got =
            Render(Doc(k, 4, 2, {Solid(k, all, Colour(k, 0.6), 1.0), top}, Colour(k, 0.6)), 1);
        ASSERT_EQ(got.code, LAMIVEX_OK);
        EXPECT_EQ(got.rect.left, 1);
        EXPECT_EQ(got.rect.right, 3);
        EXPECT_EQ(got.rect.bottom, 2);
        // Alone, its multiply has nothing beneath it: the layer in normal mode is what shows.
        top.blendKey = "norm";
        const Pixels alone = Composite(Doc(k, 4, 2, {top}, Colour(k, 0.6)));
        ASSERT_EQ(alone.code, LAMIVEX_OK) << alone.message;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 1; x < 3; ++x)
                for (size_t c = 0; c < 4; ++c)
                    EXPECT_EQ(got.pixels[static_cast<size_t>((y * 2 + (x - 1)) * 4) + c],
                              alone.pixels[static_cast<size_t>((y * 4 + x) * 4) + c])
                        << x << ", " << y << ", byte " << c;
    }
}

// An artboard cuts its content to its rectangle at every depth; its background colour is drawn in RGB
// documents (taken to the depth) and reported elsewhere.
TEST(ModesComposite, ArtboardsAtOtherDepths) {
    Desc board("artboard");
    board.Object("Clr ", Rgb(200, 100, 50));
    board.Long("artboardBackgroundType", 4);
    board.Object(
        "artboardRect",
        Desc("classFloatRect").Double("Top ", 0).Double("Left", 1).Double("Btom", 1).Double("Rght", 3));
    for (const Kind& k :
         {Kind{"RGB 16", 3, 16, 3}, Kind{"RGB 32", 3, 32, 3}, Kind{"greyscale 16", 1, 16, 1}}) {
        SCOPED_TRACE(k.name);
        Layer end = LayerAt(Rect{}, {}, "</Layer group>");
        end.additionalInfo = {DividerBlock(3)};
        Layer folder = LayerAt(Rect{}, {}, "artboard");
        folder.additionalInfo = {DividerBlock(1, "pass"), InfoBlock("artb", board.Versioned())};
        // Transparent content over the whole canvas: only the background shows inside the artboard.
        const Pixels got = Composite(
            Doc(k, 4, 1, {end, Solid(k, Rect{0, 0, 4, 1}, Colour(k, 0.5), 0.0), folder}, Colour(k, 0)));
        ASSERT_EQ(got.code, LAMIVEX_OK) << got.message;
        for (size_t x : {size_t{0}, size_t{3}})
            EXPECT_EQ(got.pixels[4 * x + 3], 0) << "outside, pixel " << x;
        if (k.mode == 3) {
            for (size_t x : {size_t{1}, size_t{2}}) {
                EXPECT_NEAR(got.pixels[4 * x], 200, 1);
                EXPECT_NEAR(got.pixels[4 * x + 1], 100, 1);
                EXPECT_NEAR(got.pixels[4 * x + 2], 50, 1);
                EXPECT_EQ(got.pixels[4 * x + 3], 255);
            }
            EXPECT_STREQ(got.report.summary, "exact: the file holds everything that was drawn");
        } else {
            EXPECT_EQ(got.pixels[4 + 3], 0);
            EXPECT_NE(std::string(got.report.summary)
                          .find("its artboard's background colour is drawn in RGB documents only"),
                      std::string::npos)
                << got.report.summary;
        }
    }
}
