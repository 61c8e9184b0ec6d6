// What layers describe rather than store, composited: vector masks (Photoshop's rendered plane and the
// path), fills and shapes drawn from their settings where no pixels are stored, a document without
// layers, and the report's words for what could not be drawn as described.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DescriptorBuilder.h"
#include "DocumentTest.h"
#include "PathBuilder.h"
#include "PatternBuilder.h"

using namespace psdtest;

namespace {

// A layer that stores nothing: a shape or fill as another writer leaves it, drawn from its blocks.
Layer Described(const std::string& name, std::vector<Bytes> blocks) {
    Layer l =
        LayerAt(Rect{}, {RawChannel(-1, {}), RawChannel(0, {}), RawChannel(1, {}), RawChannel(2, {})}, name);
    l.flags = 0x10;  // pixel data irrelevant to the appearance: a shape
    l.additionalInfo = std::move(blocks);
    return l;
}

Bytes Doc(int32_t w, int32_t h, const std::vector<Layer>& layers) {
    Document d = Canvas(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    d.layers = layers;
    return d.Build();
}

using Result = CompositeResult;

Result Composite(const Bytes& bytes, uint32_t flags = 0) {
    LamivexCompositeOptions options = SizedCompositeOptions();
    options.flags = flags;
    return CompositeOf(bytes, &options);
}

// The columns of a w x 1 composite's alpha.
std::vector<int> Alphas(const Result& r) {
    std::vector<int> a;
    for (size_t i = 3; i < r.pixels.size(); i += 4)
        a.push_back(r.pixels[i]);
    return a;
}

Bytes MaskData18(const Rect& rect, uint8_t defaultColor, uint8_t flags) {
    return MaskData(rect, defaultColor, flags, 20);
}

TEST(VectorMasks, APixelLayerIsCutByItsPath) {
    // A grey layer over 8 x 1 with a vector mask from x = 2 to 5.5: half a pixel at the edge.
    Layer l = SolidLayer(Rect{0, 0, 8, 1}, Rgba{90, 90, 90, 255});
    l.additionalInfo.push_back(
        InfoBlock("vmsk", VectorMaskBytes(0, 8, 1).Polygon({{2, 0}, {5.5, 0}, {5.5, 1}, {2, 1}}, 1).Build()));
    Result r = Composite(Doc(8, 1, {l}));
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(Alphas(r), (std::vector<int>{0, 0, 255, 255, 255, 128, 0, 0}));
    EXPECT_STREQ(r.report.summary, "exact: the file holds everything that was drawn");

    // Inverted, and switched off.
    l.additionalInfo.back() =
        InfoBlock("vmsk", VectorMaskBytes(1, 8, 1).Polygon({{2, 0}, {6, 0}, {6, 1}, {2, 1}}, 1).Build());
    EXPECT_EQ(Alphas(Composite(Doc(8, 1, {l}))), (std::vector<int>{255, 255, 0, 0, 0, 0, 255, 255}));
    l.additionalInfo.back() =
        InfoBlock("vmsk", VectorMaskBytes(4, 8, 1).Polygon({{2, 0}, {6, 0}, {6, 1}, {2, 1}}, 1).Build());
    EXPECT_EQ(Alphas(Composite(Doc(8, 1, {l}))), (std::vector<int>(8, 255)));
}

TEST(VectorMasks, PhotoshopsRenderedPlaneIsUsedWithTheVectorDensity) {
    // The -2 plane flagged as rendered from the vector mask (bit 3) is Photoshop's drawing of it: it wins
    // over the path (here a path that would cover everything). Vector density 128 shows the layer at
    // half strength where the mask hides it, as Photoshop draws it.
    Layer l = SolidLayer(Rect{0, 0, 4, 1}, Rgba{10, 20, 30, 255});
    l.channels.push_back(RawChannel(-2, Bytes{0, 200}));
    l.maskData = MaskData18(Rect{1, 0, 3, 1}, 0, 0x08);
    l.additionalInfo.push_back(
        InfoBlock("vsms", VectorMaskBytes(0, 4, 1).Polygon({{0, 0}, {4, 0}, {4, 1}, {0, 1}}, 1).Build()));
    Result r = Composite(Doc(4, 1, {l}));
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(Alphas(r), (std::vector<int>{0, 0, 200, 0}));
    // Mask parameters (flags bit 4): vector density (bit 2) 128.
    l.maskData = MaskData18(Rect{1, 0, 3, 1}, 0, 0x18);
    l.maskData[18] = 0x04;
    l.maskData[19] = 128;
    EXPECT_EQ(Alphas(Composite(Doc(4, 1, {l}))), (std::vector<int>{127, 127, 227, 127}));
}

TEST(VectorMasks, AGroupsVectorMaskCutsItsContent) {
    Layer end = LayerAt(Rect{}, {}, "</Layer group>");
    end.additionalInfo = {DividerBlock(3)};
    Layer folder = LayerAt(Rect{}, {}, "group");
    folder.additionalInfo = {
        DividerBlock(1, "pass"),
        InfoBlock("vmsk", VectorMaskBytes(0, 4, 1).Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 1).Build())};
    for (const char* mode : {"pass", "norm"}) {
        folder.additionalInfo[0] = DividerBlock(1, mode);
        const Result r =
            Composite(Doc(4, 1, {end, SolidLayer(Rect{0, 0, 4, 1}, Rgba{1, 2, 3, 255}), folder}));
        ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
        EXPECT_EQ(Alphas(r), (std::vector<int>{255, 255, 0, 0})) << mode;
    }
}

TEST(DescribedContent, AShapeWithoutPixelsIsDrawnFromItsFillAndPath) {
    const Bytes path = VectorMaskBytes(0, 6, 2).Polygon({{1, 0}, {4, 0}, {4, 2}, {1, 2}}, 1).Build();
    const Layer shape =
        Described("logo", {InfoBlock("SoCo", Desc("null").Object("Clr ", Rgb(200, 10.4, 99.6)).Versioned()),
                           InfoBlock("vmsk", path)});
    Result r = Composite(Doc(6, 2, {shape}));
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(r.At(0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(r.At(1), (Rgba{200, 10, 100, 255}));
    EXPECT_EQ(r.At(9), (Rgba{200, 10, 100, 255}));
    EXPECT_EQ(r.At(10), (Rgba{0, 0, 0, 0}));
    EXPECT_STREQ(r.report.summary, "exact: the file holds everything that was drawn");
    EXPECT_EQ(r.report.shapes, 0);

    // Its bounds in the tree are still the record's: the path's box is the composite's business.
    // A fill layer without a path covers the canvas.
    const Layer fill =
        Described("fill", {InfoBlock("SoCo", Desc("null").Object("Clr ", Rgb(1, 2, 3)).Versioned())});
    r = Composite(Doc(3, 1, {fill}));
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(r.At(i), (Rgba{1, 2, 3, 255})) << i;
}

TEST(DescribedContent, AGradientFillIsDrawnAcrossItsBox) {
    // Black to white at 0 degrees over a canvas 5 wide: the line runs from x = 0 to x = 5.
    DescList colors;
    colors.Object(Desc("Clrt").Object("Clr ", Rgb(0, 0, 0)).Long("Lctn", 0).Long("Mdpn", 50));
    colors.Object(Desc("Clrt").Object("Clr ", Rgb(255, 255, 255)).Long("Lctn", 4096).Long("Mdpn", 50));
    const Desc gradient =
        Desc("null")
            .Enum("Type", "GrdT", "Lnr ")
            .Unit("Angl", "#Ang", 0)
            .Object("Grad", Desc("Grdn").Enum("GrdF", "GrdF", "CstS").Double("Intr", 0).List("Clrs", colors));
    const Result r = Composite(Doc(5, 1, {Described("gradient", {InfoBlock("GdFl", gradient.Versioned())})}));
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    for (size_t x = 0; x < 5; ++x)
        EXPECT_EQ(r.At(x)[0], static_cast<int>(x * 51)) << x;
}

// A pattern fill tiles the document's pattern from the canvas's corner, moved by its phase, with the
// pattern's own transparency; raw and run-length channels read alike.
TEST(DescribedContent, APatternFillTilesTheDocumentsPattern) {
    // 2 x 2: red, green / blue, half-transparent white.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
    const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255}, white{255, 255, 255, 128};
    const struct {
        const char* name;
        bool rle;
        double phaseX;
        std::array<Rgba, 5> row0, row1;
    } cases[] = {
        {"raw", false, 0, {red, green, red, green, red}, {blue, white, blue, white, blue}},
        {"run-length", true, 0, {red, green, red, green, red}, {blue, white, blue, white, blue}},
        {"phase 1", false, 1, {green, red, green, red, green}, {white, blue, white, blue, white}},
    };
    for (const auto& c : cases) {
        Document d = Canvas(5, 2);
        d.documentInfo = InfoBlock("Patt", PatternsData({PatternBytes({"other", 1, 1, {9, 9, 9, 255}}),
                                                         PatternBytes({"tiles", 2, 2, rgba, true, c.rle})}));
        const Desc settings = Desc("null")
                                  .Object("Ptrn", Desc("null").Text("Nm  ", u"Tiles").Text("Idnt", u"tiles"))
                                  .Object("phase", Desc("Pnt ").Double("Hrzn", c.phaseX).Double("Vrtc", 0));
        d.layers = {Described("pattern", {InfoBlock("PtFl", settings.Versioned())})};
        const Result r = Composite(d.Build());
        ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
        for (size_t x = 0; x < 5; ++x) {
            EXPECT_EQ(r.At(x), c.row0[x]) << c.name << " x " << x;
            EXPECT_EQ(r.At(5 + x), c.row1[x]) << c.name << " x " << x;
        }
        EXPECT_STREQ(r.report.summary, "exact: the file holds everything that was drawn") << c.name;
    }
}

// Damaged pattern blocks: the fill is not drawn, the report says why, nothing is read past the block.
TEST(DescribedContent, DamagedPatternsAreNamed) {
    const Bytes good = PatternBytes({"tiles", 2, 2, std::vector<uint8_t>(16, 200), false, true});
    Bytes cut = good;
    cut.resize(good.size() - 5);
    Bytes huge = PatternBytes({"tiles", 1, 1, {1, 2, 3, 255}});
    // The list's rectangle (after the header, the list's version and length) claims 9000 rows.
    huge[4 + 4 + 4 + 4 + 2 + 1 + 5 + 4 + 4 + 8] = 0x23;
    huge[4 + 4 + 4 + 4 + 2 + 1 + 5 + 4 + 4 + 9] = 0x28;
    const struct {
        const char* name;
        Bytes block;
        const char* why;
    } cases[] = {
        {"cut short", PatternsData({cut}), "a damaged pattern is not drawn"},
        {"larger than allowed", PatternsData({huge}),
         "a pattern larger than 8192 pixels a side is not drawn"},
        {"a length past the block", Bytes{0, 0, 1, 0, 0, 0, 0, 1}, "a pattern the document does not carry"},
    };
    for (const auto& c : cases) {
        Document d = Canvas(2, 1);
        d.documentInfo = InfoBlock("Patt", c.block);
        const Desc settings = Desc("null").Object("Ptrn", Desc("null").Text("Idnt", u"tiles"));
        d.layers = {Described("pattern", {InfoBlock("PtFl", settings.Versioned())})};
        const Result r = Composite(d.Build());
        ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
        EXPECT_EQ(r.report.fills, 1) << c.name;
        EXPECT_NE(std::string(r.report.summary).find(c.why), std::string::npos)
            << c.name << ": " << r.report.summary;
        EXPECT_EQ(r.At(0), (Rgba{0, 0, 0, 0})) << c.name;
    }
}

TEST(DescribedContent, WhatCannotBeDrawnIsNamedInTheReport) {
    const Layer pattern = Described("pattern", {InfoBlock("PtFl", Desc("null").Versioned())});
    const Layer broken = Described("broken", {InfoBlock("SoCo", Bytes{0, 0, 0, 16, 0, 0})});
    const Result r = Composite(Doc(2, 1, {pattern, broken}));
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(r.report.fills, 2);
    EXPECT_EQ(r.At(0), (Rgba{0, 0, 0, 0}));
    const std::string summary = r.report.summary;
    EXPECT_EQ(summary.rfind("approximate: 2 fill layers are drawn approximately (layer 0 \"pattern\": a "
                            "pattern the document does not carry is not drawn; "
                            "layer 1 \"broken\": a fill whose settings cannot be read (",
                            0),
              0u)
        << summary;
}

TEST(DescribedContent, StoredPixelsThatCoverTheShapeAreUsedAsTheyAre) {
    // Photoshop stores a shape's pixels: they are its own drawing and win over the settings (here a
    // different colour).
    Layer shape = SolidLayer(Rect{0, 0, 2, 1}, Rgba{5, 6, 7, 255});
    shape.flags = 0x10;
    shape.additionalInfo = {
        InfoBlock("SoCo", Desc("null").Object("Clr ", Rgb(250, 0, 0)).Versioned()),
        InfoBlock("vmsk", VectorMaskBytes(0, 2, 1).Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 1).Build())};
    const Result r = Composite(Doc(2, 1, {shape}));
    EXPECT_EQ(r.At(1), (Rgba{5, 6, 7, 255}));
    EXPECT_STREQ(r.report.summary, "exact: the file holds everything that was drawn");
}

TEST(EmptyDocument, CompositesToItsStoredImage) {
    Document d = Canvas(3, 2);  // a ramp in each channel, no layers
    const Bytes bytes = d.Build();
    for (const uint32_t flags : {uint32_t{LAMIVEX_RGBA}, uint32_t{LAMIVEX_BGRA}}) {
        const Result r = Composite(bytes, flags);
        ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
        Opened o = OpenBytes(bytes);
        std::vector<uint8_t> merged(24);
        ASSERT_EQ(LamivexDoc_DecodeMerged(o.doc.get(), flags, merged.data(), merged.size(), nullptr, nullptr),
                  LAMIVEX_OK);
        EXPECT_EQ(r.pixels, merged);
        EXPECT_STREQ(r.report.summary,
                     "exact: the document has no layers: its stored image is its composite");
        EXPECT_EQ(r.report.layersDrawn, 0);
    }
}

// A layer rendered alone: its rectangle, then the image.
struct Rendered {
    int32_t code = -1;
    LamivexRect rect{};
    std::vector<uint8_t> pixels;
    std::string summary;
    Rgba At(size_t i) const {
        return {pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]};
    }
};

Rendered Render(LamivexDoc* doc, int32_t index, const LamivexRenderOptions* options = nullptr) {
    Rendered r;
    LamivexError error{};
    r.code = LamivexDoc_RenderLayerRect(doc, index, &r.rect, &error);
    if (r.code != LAMIVEX_OK) return r;
    r.pixels.assign(static_cast<size_t>(LamivexDoc_ImageSize(&r.rect)), 0x5A);
    LamivexCompositeReport report{};
    LamivexRect got{};
    r.code =
        LamivexDoc_RenderLayer(doc, index, options, r.pixels.data(), r.pixels.size(), &got, &report, &error);
    EXPECT_EQ(got.left, r.rect.left);
    EXPECT_EQ(got.right, r.rect.right);
    r.summary = report.summary;
    return r;
}

TEST(RenderLayer, ALayerAsItLooksAlone) {
    // Over a 4 x 2 canvas: a hidden half-opaque layer at x 1..5 (past the canvas) with a user mask hiding
    // its first column, and a shape without pixels drawn from its path, clipped to the first.
    Layer layer = SolidLayer(Rect{1, 0, 5, 2}, Rgba{10, 20, 30, 255}, "half");
    layer.opacity = 128;
    layer.flags = 2;  // hidden: rendered all the same
    layer.channels.push_back(RawChannel(-2, Bytes{0, 0}));
    layer.maskData = MaskData(Rect{1, 0, 2, 2}, 255, 0);
    Layer shape = Described(
        "dot",
        {InfoBlock("SoCo", Desc("null").Object("Clr ", Rgb(0, 0, 255)).Versioned()),
         InfoBlock("vmsk", VectorMaskBytes(0, 4, 2).Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 1).Build())});
    shape.clipping = 1;
    const Bytes bytes = Doc(4, 2, {layer, shape});
    Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;

    Rendered r = Render(o.doc.get(), 0);
    ASSERT_EQ(r.code, LAMIVEX_OK);
    EXPECT_EQ(r.rect.left, 1);
    EXPECT_EQ(r.rect.right, 4);  // the canvas ends there
    EXPECT_EQ(r.rect.bottom, 2);
    EXPECT_EQ(r.At(0), (Rgba{0, 0, 0, 0}));  // masked
    EXPECT_EQ(r.At(1), (Rgba{10, 20, 30, 128}));
    EXPECT_EQ(r.summary, "exact: the file holds everything that was drawn");

    // The shape: its path's box, not clipped to the layer beneath, on a background in BGRA.
    LamivexRenderOptions options{};
    options.size = sizeof options;
    options.flags = LAMIVEX_COMPOSITE_BGRA | LAMIVEX_COMPOSITE_BACKGROUND;
    options.background[0] = 255;
    r = Render(o.doc.get(), 1, &options);
    ASSERT_EQ(r.code, LAMIVEX_OK);
    EXPECT_EQ(r.rect.left, 0);
    EXPECT_EQ(r.rect.right, 1);
    EXPECT_EQ(r.rect.bottom, 1);
    EXPECT_EQ(r.At(0), (Rgba{255, 0, 0, 255}));  // blue in BGRA

    // A layer with an outside stroke: the rectangle takes the stroke in, which is drawn there.
    Desc stroke("null");
    stroke.Bool("enab", true)
        .Enum("Md  ", "BlnM", "Nrml")
        .Unit("Opct", "#Prc", 100)
        .Enum("Styl", "FStl", "OutF")
        .Enum("PntT", "FrFl", "SClr")
        .Unit("Sz  ", "#Pxl", 1)
        .Object("Clr ", Rgb(255, 0, 0));
    Desc effects("null");
    effects.Unit("Scl ", "#Prc", 100).Bool("masterFXSwitch", true).Object("FrFX", stroke);
    Bytes fx;
    Put32(fx, 0);
    PutBytes(fx, effects.Versioned());
    Layer stroked = SolidLayer(Rect{4, 4, 5, 5}, Rgba{0, 0, 0, 255}, "stroked");
    stroked.additionalInfo.push_back(InfoBlock("lfx2", fx));
    const Bytes withStroke = Doc(9, 9, {stroked});
    Opened s = OpenBytes(withStroke);
    ASSERT_EQ(s.code, LAMIVEX_OK) << s.message;
    r = Render(s.doc.get(), 0);
    ASSERT_EQ(r.code, LAMIVEX_OK);
    // Around the stroke, not the canvas.
    EXPECT_TRUE(r.rect.left <= 3 && r.rect.left > 0 && r.rect.top <= 3 && r.rect.top > 0) << r.rect.left;
    EXPECT_TRUE(r.rect.right >= 6 && r.rect.right < 9 && r.rect.bottom >= 6 && r.rect.bottom < 9);
    const auto at = [&](int32_t x, int32_t y) {
        return r.At(static_cast<size_t>((y - r.rect.top) * (r.rect.right - r.rect.left) + (x - r.rect.left)));
    };
    EXPECT_EQ(at(4, 3), (Rgba{255, 0, 0, 255}));  // the stroke above the layer
    EXPECT_EQ(at(4, 4), (Rgba{0, 0, 0, 255}));    // the layer itself
    EXPECT_EQ(at(r.rect.left, r.rect.top), (Rgba{0, 0, 0, 0}));

    // Refusals.
    LamivexError error{};
    LamivexRect rect{};
    EXPECT_EQ(LamivexDoc_RenderLayerRect(o.doc.get(), 2, &rect, &error), LAMIVEX_BAD_INDEX);
    std::vector<uint8_t> small(4);
    EXPECT_EQ(
        LamivexDoc_RenderLayer(o.doc.get(), 0, nullptr, small.data(), small.size(), nullptr, nullptr, &error),
        LAMIVEX_BUFFER_TOO_SMALL);
    options.size = 0;
    EXPECT_EQ(LamivexDoc_RenderLayer(o.doc.get(), 0, &options, small.data(), small.size(), nullptr, nullptr,
                                     &error),
              LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(LamivexDoc_RenderLayerRect(nullptr, 0, &rect, &error), LAMIVEX_INVALID_ARGUMENT);
}

}  // namespace
