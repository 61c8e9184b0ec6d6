// Layer effects in LamivexDoc_Composite, on documents built for each case: overlays, strokes, shadows
// and glows on small shapes with known answers, the stacking and the layer's opacity over them,
// clipping, the master switch and the report, and damaged or extreme settings.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "DescriptorBuilder.h"
#include "DocumentTest.h"
#include "PathBuilder.h"
#include "PatternBuilder.h"

using namespace psdtest;

namespace {

// An effect object: switched on, normal mode, at opacity percent.
Desc Effect(double opacity = 100, const std::string& mode = "Nrml") {
    Desc d("null");
    d.Bool("enab", true).Enum("Md  ", "BlnM", mode).Unit("Opct", "#Prc", opacity);
    return d;
}

// The "lfx2" block of these effects (keys as in Photoshop's descriptor), the master switch on.
Bytes Effects(std::vector<std::pair<std::string, Desc>> effects, bool master = true) {
    Desc root("null");
    root.Unit("Scl ", "#Prc", 100).Bool("masterFXSwitch", master);
    for (auto& [key, d] : effects)
        root.Object(key, d);
    Bytes out;
    Put32(out, 0);
    PutBytes(out, root.Versioned());
    return out;
}

Layer WithEffects(Layer layer, const Bytes& effects) {
    layer.additionalInfo.push_back(InfoBlock("lfx2", effects));
    return layer;
}

Desc Overlay(const Desc& color, double opacity = 100, const std::string& mode = "Nrml") {
    Desc d = Effect(opacity, mode);
    d.Object("Clr ", color);
    return d;
}

Desc Stroke(const std::string& position, double size, const Desc& color) {
    Desc d = Effect();
    d.Enum("Styl", "FStl", position)
        .Enum("PntT", "FrFl", "SClr")
        .Unit("Sz  ", "#Pxl", size)
        .Object("Clr ", color);
    return d;
}

Desc Shadow(double angle, double distance, double size, double opacity, bool knocksOut = true) {
    Desc d = Effect(opacity, "Mltp");
    d.Object("Clr ", Rgb(0, 0, 0))
        .Bool("uglg", false)
        .Unit("lagl", "#Ang", angle)
        .Unit("Dstn", "#Pxl", distance)
        .Unit("Ckmt", "#Prc", 0)
        .Unit("blur", "#Pxl", size)
        .Bool("layerConceals", knocksOut);
    return d;
}

struct Result {
    int32_t code = -1;
    int32_t w = 0;
    std::vector<uint8_t> pixels;
    LamivexCompositeReport report{};
    Rgba At(int x, int y) const {
        const size_t i = static_cast<size_t>(y * w + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
};

// documentInfo: the document's own blocks (its patterns).
Result Composite(int32_t w, int32_t h, const std::vector<Layer>& layers, const Bytes& documentInfo = {}) {
    Document d = Canvas(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    d.layers = layers;
    d.documentInfo = documentInfo;
    const Bytes bytes = d.Build();
    Result r;
    r.w = w;
    Opened o = OpenBytes(bytes);
    EXPECT_EQ(o.code, LAMIVEX_OK) << o.message;
    if (o.code != LAMIVEX_OK) return r;
    r.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0x5A);
    LamivexError error{};
    r.code = LamivexDoc_Composite(o.doc.get(), nullptr, r.pixels.data(), r.pixels.size(), nullptr, &r.report,
                                  &error);
    EXPECT_EQ(r.code, LAMIVEX_OK) << error.message;
    return r;
}

const Rgba kWhite{255, 255, 255, 255};

}  // namespace

// A colour overlay replaces the layer's colour inside its shape, in its own mode and opacity; the
// layer's opacity then fades layer and overlay together (an opaque overlay at layer opacity 50 % shows
// at 50 %, not 25 %).
TEST(Effects, ColorOverlay) {
    const Layer red = SolidLayer(Rect{1, 0, 2, 1}, {255, 0, 0, 255});
    const auto one = [&](const Desc& overlay, uint8_t opacity = 255) {
        Layer l = WithEffects(red, Effects({{"SoFi", overlay}}));
        l.opacity = opacity;
        return Composite(3, 1, {SolidLayer(Rect{0, 0, 3, 1}, kWhite), l});
    };
    Result r = one(Overlay(Rgb(0, 0, 255)));
    EXPECT_EQ(r.At(1, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(r.At(0, 0), kWhite);
    EXPECT_STREQ(r.report.summary, "exact: the file holds everything that was drawn");
    r = one(Overlay(Rgb(0, 0, 255), 50));  // 255 + (0 - 255) x 128 / 255
    EXPECT_EQ(r.At(1, 0), (Rgba{127, 0, 128, 255}));
    r = one(Overlay(Rgb(128, 128, 128), 100, "Mltp"));  // over the layer's red
    EXPECT_EQ(r.At(1, 0), (Rgba{128, 0, 0, 255}));
    r = one(Overlay(Rgb(0, 0, 255)), 128);  // the whole faded: 255 -> 127, 0 -> 128
    EXPECT_EQ(r.At(1, 0), (Rgba{127, 127, 255, 255}));
}

// Strokes on a 2 x 2 square: outside around it (the diagonal corners anti-aliased by the disk:
// 255 x (1 + 1 - sqrt 2)), inside on its own pixels, centre half each side; a layer at fill 0 keeps
// its stroke.
TEST(Effects, Strokes) {
    const Layer square = SolidLayer(Rect{2, 2, 4, 4}, {0, 0, 0, 255});
    const auto stroked = [&](const Desc& stroke, uint8_t fill = 255) {
        Layer l = WithEffects(square, Effects({{"FrFX", stroke}}));
        if (fill != 255) l.additionalInfo.push_back(InfoBlock("iOpa", {fill, 0, 0, 0}));
        return Composite(6, 6, {SolidLayer(Rect{0, 0, 6, 6}, kWhite), l});
    };
    Result r = stroked(Stroke("OutF", 1, Rgb(255, 0, 0)));
    EXPECT_EQ(r.At(2, 2), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(r.At(1, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(r.At(3, 4), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(r.At(1, 1), (Rgba{255, 106, 106, 255}));  // 149 of stroke
    EXPECT_EQ(r.At(0, 2), kWhite);
    r = stroked(Stroke("InsF", 1, Rgb(255, 0, 0)));
    for (const auto& [x, y] : {std::pair{2, 2}, {3, 2}, {2, 3}, {3, 3}})
        EXPECT_EQ(r.At(x, y), (Rgba{255, 0, 0, 255})) << x << "," << y;
    EXPECT_EQ(r.At(1, 2), kWhite);
    r = stroked(Stroke("CtrF", 2, Rgb(255, 0, 0)));
    EXPECT_EQ(r.At(1, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(r.At(2, 2), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(r.At(0, 2), kWhite);
    r = stroked(Stroke("InsF", 1, Rgb(0, 0, 255)), 0);
    EXPECT_EQ(r.At(2, 2), (Rgba{0, 0, 255, 255}));
    r = stroked(Stroke("OutF", 1, Rgb(0, 0, 255)), 0);  // the layer itself invisible, the stroke around it
    EXPECT_EQ(r.At(2, 2), kWhite);
    EXPECT_EQ(r.At(1, 2), (Rgba{0, 0, 255, 255}));
}

// A hard drop shadow (size 0) two pixels down at 50 % in multiply: beneath the layer, knocked out under
// it (or not, when the layer does not knock it out and has fill 0), nothing elsewhere.
TEST(Effects, DropShadow) {
    const Layer square = SolidLayer(Rect{1, 1, 3, 3}, {255, 0, 0, 255});
    Result r = Composite(5, 6,
                         {SolidLayer(Rect{0, 0, 5, 6}, kWhite),
                          WithEffects(square, Effects({{"DrSh", Shadow(90, 2, 0, 50)}}))});
    EXPECT_EQ(r.At(1, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(r.At(1, 3), (Rgba{127, 127, 127, 255}));  // white x (1 - 128 / 255)
    EXPECT_EQ(r.At(2, 4), (Rgba{127, 127, 127, 255}));
    EXPECT_EQ(r.At(1, 5), kWhite);
    EXPECT_EQ(r.At(3, 3), kWhite);
    Layer ghost = WithEffects(square, Effects({{"DrSh", Shadow(90, 1, 0, 100, false)}}));
    ghost.additionalInfo.push_back(InfoBlock("iOpa", {0, 0, 0, 0}));
    r = Composite(5, 6, {SolidLayer(Rect{0, 0, 5, 6}, kWhite), ghost});
    EXPECT_EQ(r.At(1, 2), (Rgba{0, 0, 0, 255}));  // seen through the invisible layer
    ghost = WithEffects(square, Effects({{"DrSh", Shadow(90, 1, 0, 100, true)}}));
    ghost.additionalInfo.push_back(InfoBlock("iOpa", {0, 0, 0, 0}));
    r = Composite(5, 6, {SolidLayer(Rect{0, 0, 5, 6}, kWhite), ghost});
    EXPECT_EQ(r.At(1, 2), kWhite);  // knocked out
    EXPECT_EQ(r.At(1, 3), (Rgba{0, 0, 0, 255}));
}

// A soft shadow spreads symmetrically about its edge and fades to nothing within its reach; an outer
// glow in screen mode lightens around the shape only.
TEST(Effects, SoftShadowAndGlow) {
    const Layer square = SolidLayer(Rect{10, 10, 30, 30}, {0, 0, 0, 255});
    Result r = Composite(40, 40,
                         {SolidLayer(Rect{0, 0, 40, 40}, kWhite),
                          WithEffects(square, Effects({{"DrSh", Shadow(90, 0, 8, 100)}}))});
    EXPECT_EQ(r.At(20, 0), kWhite);             // beyond the reach
    EXPECT_LT(r.At(20, 9)[0], r.At(20, 6)[0]);  // darker towards the edge
    EXPECT_EQ(r.At(20, 9), r.At(9, 20));        // the same on every side
    EXPECT_EQ(r.At(20, 9), r.At(30, 20));
    EXPECT_NEAR(r.At(20, 9)[0], 255 - 128, 30);  // about half at the edge
    Desc glow = Effect(100, "Scrn");
    glow.Object("Clr ", Rgb(255, 255, 0)).Unit("Ckmt", "#Prc", 0).Unit("blur", "#Pxl", 6);
    r = Composite(
        40, 40,
        {SolidLayer(Rect{0, 0, 40, 40}, {0, 0, 0, 255}),
         WithEffects(SolidLayer(Rect{10, 10, 30, 30}, {0, 0, 255, 255}), Effects({{"OrGl", glow}}))});
    EXPECT_EQ(r.At(20, 20), (Rgba{0, 0, 255, 255}));  // under the layer, not over it
    EXPECT_GT(r.At(20, 9)[0], 0);
    EXPECT_EQ(r.At(20, 9)[2], 0);
    EXPECT_EQ(r.At(1, 1), (Rgba{0, 0, 0, 255}));
}

namespace {

// A gradient overlay from black to white at angle 0, aligned with the layer.
Desc BlackToWhiteOverlay() {
    const Desc stop0 = Desc("Clrt")
                           .Object("Clr ", Rgb(0, 0, 0))
                           .Enum("Type", "Clry", "UsrS")
                           .Long("Lctn", 0)
                           .Long("Mdpn", 50);
    const Desc stop1 = Desc("Clrt")
                           .Object("Clr ", Rgb(255, 255, 255))
                           .Enum("Type", "Clry", "UsrS")
                           .Long("Lctn", 4096)
                           .Long("Mdpn", 50);
    const Desc t0 = Desc("TrnS").Unit("Opct", "#Prc", 100).Long("Lctn", 0).Long("Mdpn", 50);
    const Desc t1 = Desc("TrnS").Unit("Opct", "#Prc", 100).Long("Lctn", 4096).Long("Mdpn", 50);
    Desc gradient("Grdn");
    gradient.Enum("GrdF", "GrdF", "CstS")
        .Double("Intr", 0)
        .List("Clrs", DescList().Object(stop0).Object(stop1))
        .List("Trns", DescList().Object(t0).Object(t1));
    Desc overlay = Effect();
    overlay.Object("Grad", gradient).Unit("Angl", "#Ang", 0).Enum("Type", "GrdT", "Lnr ").Bool("Algn", true);
    return overlay;
}

}  // namespace

// The overlay runs from left to right across the layer.
TEST(Effects, GradientOverlay) {
    const Desc overlay = BlackToWhiteOverlay();
    const Result r = Composite(
        12, 1, {WithEffects(SolidLayer(Rect{0, 0, 12, 1}, {255, 0, 0, 255}), Effects({{"GrFl", overlay}}))});
    EXPECT_LT(r.At(0, 0)[0], 30);
    EXPECT_GT(r.At(11, 0)[0], 225);
    for (int x = 1; x < 12; ++x) {
        EXPECT_GE(r.At(x, 0)[0], r.At(x - 1, 0)[0]) << x;
        EXPECT_EQ(r.At(x, 0)[0], r.At(x, 0)[1]) << x;  // grey: the layer's red is covered
    }
    // Drawn, but not yet to within 2 of Photoshop everywhere: the report says so.
    EXPECT_EQ(r.report.effects, 1);
    EXPECT_NE(std::string(r.report.summary).find("gradient overlay is drawn to within a few levels"),
              std::string::npos)
        << r.report.summary;
}

// On a shape, the overlay spans the path's box, not the pixels Photoshop stored around it.
TEST(Effects, GradientOverlayOnAShapeSpansItsPath) {
    Layer shape = SolidLayer(Rect{0, 0, 12, 1}, {255, 0, 0, 255});
    shape.flags = 0x10;
    shape.additionalInfo = {
        InfoBlock("SoCo", Desc("null").Object("Clr ", Rgb(255, 0, 0)).Versioned()),
        InfoBlock("vmsk", VectorMaskBytes(0, 12, 1).Polygon({{2, 0}, {10, 0}, {10, 1}, {2, 1}}, 1).Build())};
    const Result r = Composite(12, 1, {WithEffects(shape, Effects({{"GrFl", BlackToWhiteOverlay()}}))});
    EXPECT_EQ(r.At(1, 0), (Rgba{0, 0, 0, 255}));  // before the path's box: the first stop
    EXPECT_LE(r.At(2, 0)[0], 5);
    EXPECT_NEAR(r.At(6, 0)[0], 128, 3);
    EXPECT_GE(r.At(9, 0)[0], 215);
    EXPECT_EQ(r.At(10, 0), (Rgba{255, 255, 255, 255}));  // beyond it: the last
}

// A pattern overlay tiles the document's pattern from the layer's corner when linked with the layer,
// else from the canvas's, under the effect's opacity; a stroke can be filled with it too.
TEST(Effects, PatternOverlayAndStroke) {
    const Bytes patterns =
        InfoBlock("Patt", PatternsData({PatternBytes({"rb", 2, 1, {255, 0, 0, 255, 0, 0, 255, 255}})}));
    const auto overlay = [](bool align, double opacity) {
        Desc d = Effect(opacity);
        d.Object("Ptrn", Desc("null").Text("Idnt", u"rb")).Bool("Algn", align);
        return d;
    };
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const Layer grey = SolidLayer(Rect{1, 0, 5, 1}, {100, 100, 100, 255});
    Result r = Composite(6, 1, {WithEffects(grey, Effects({{"patternFill", overlay(true, 100)}}))}, patterns);
    EXPECT_EQ(r.At(1, 0), red);
    EXPECT_EQ(r.At(2, 0), blue);
    EXPECT_EQ(r.At(3, 0), red);
    EXPECT_EQ(r.report.effects, 0) << r.report.summary;
    r = Composite(6, 1, {WithEffects(grey, Effects({{"patternFill", overlay(false, 100)}}))}, patterns);
    EXPECT_EQ(r.At(1, 0), blue);
    EXPECT_EQ(r.At(2, 0), red);
    r = Composite(6, 1, {WithEffects(grey, Effects({{"patternFill", overlay(true, 50)}}))}, patterns);
    EXPECT_EQ(r.At(1, 0), (Rgba{178, 50, 50, 255}));  // half red over grey
    // Without the pattern in the document: not drawn, and named.
    r = Composite(6, 1, {WithEffects(grey, Effects({{"patternFill", overlay(true, 100)}}))});
    EXPECT_EQ(r.At(1, 0), (Rgba{100, 100, 100, 255}));
    EXPECT_NE(std::string(r.report.summary).find("pattern overlay: a pattern the document does not carry"),
              std::string::npos)
        << r.report.summary;
    // An outside stroke of 1 pixel filled with the pattern, from the canvas's corner.
    Desc stroke = Stroke("OutF", 1, Rgb(0, 0, 0));
    stroke.Enum("PntT", "FrFl", "Ptrn").Object("Ptrn", Desc("null").Text("Idnt", u"rb")).Bool("Algn", false);
    r = Composite(
        6, 1, {WithEffects(SolidLayer(Rect{2, 0, 4, 1}, {100, 100, 100, 255}), Effects({{"FrFX", stroke}}))},
        patterns);
    EXPECT_EQ(r.At(1, 0), blue);
    EXPECT_EQ(r.At(4, 0), red);
    EXPECT_EQ(r.At(2, 0), (Rgba{100, 100, 100, 255}));
}

// Bevel and emboss: lit from the light's side (here above), shadowed on the other, the flat middle and
// what lies outside the style's part left as they are; downward swaps the two; the report names it.
TEST(Effects, BevelAndEmboss) {
    const auto bevel = [](const std::string& style, const std::string& direction) {
        Desc d = Effect();
        d.Enum("bvlS", "BESl", style)
            .Enum("bvlT", "bvlT", "SfBL")
            .Enum("bvlD", "BESs", direction)
            .Unit("blur", "#Pxl", 3)
            .Unit("srgR", "#Prc", 100)
            .Bool("uglg", false)
            .Unit("lagl", "#Ang", 90)
            .Unit("Lald", "#Ang", 30)
            .Enum("hglM", "BlnM", "Scrn")
            .Object("hglC", Rgb(255, 255, 255))
            .Unit("hglO", "#Prc", 75)
            .Enum("sdwM", "BlnM", "Mltp")
            .Object("sdwC", Rgb(0, 0, 0))
            .Unit("sdwO", "#Prc", 75);
        return d;
    };
    const Rgba grey{100, 100, 100, 255};
    const Layer square = SolidLayer(Rect{5, 5, 15, 15}, grey);
    const Layer white = SolidLayer(Rect{0, 0, 20, 20}, kWhite);
    Result r = Composite(20, 20, {white, WithEffects(square, Effects({{"ebbl", bevel("InrB", "In  ")}}))});
    EXPECT_GT(r.At(10, 5)[0], 130);  // the top edge, facing the light
    EXPECT_LT(r.At(10, 14)[0], 70);  // the bottom edge
    EXPECT_EQ(r.At(10, 10), grey);   // flat
    EXPECT_EQ(r.At(10, 3), kWhite);  // an inner bevel stays inside
    EXPECT_NE(std::string(r.report.summary).find("bevel and emboss is drawn as worked out"),
              std::string::npos)
        << r.report.summary;
    r = Composite(20, 20, {white, WithEffects(square, Effects({{"ebbl", bevel("InrB", "Out ")}}))});
    EXPECT_LT(r.At(10, 5)[0], 70);
    EXPECT_GT(r.At(10, 14)[0], 130);
    // Outside the edge: the outer bevel lights the slope above the square, darkens the one below.
    const Layer grey0 = SolidLayer(Rect{0, 0, 20, 20}, grey);
    r = Composite(20, 20, {grey0, WithEffects(square, Effects({{"ebbl", bevel("OtrB", "In  ")}}))});
    EXPECT_GT(r.At(10, 4)[0], 110);
    EXPECT_LT(r.At(10, 15)[0], 90);
    EXPECT_EQ(r.At(10, 10), grey);
}

// Satin: the difference of the shape moved apart both ways along its angle (here 3 pixels left and
// right, unblurred), within the shape; inverted, the rest of it.
TEST(Effects, Satin) {
    const auto satin = [](bool invert) {
        Desc d = Effect(100, "Mltp");
        d.Object("Clr ", Rgb(0, 0, 0))
            .Unit("lagl", "#Ang", 0)
            .Unit("Dstn", "#Pxl", 3)
            .Unit("blur", "#Pxl", 0)
            .Bool("Invr", invert);
        return d;
    };
    const Rgba grey{200, 200, 200, 255}, black{0, 0, 0, 255};
    const Layer square = SolidLayer(Rect{5, 5, 15, 15}, grey);
    Result r = Composite(20, 20, {WithEffects(square, Effects({{"ChFX", satin(false)}}))});
    EXPECT_EQ(r.At(5, 10), black);  // one copy alone
    EXPECT_EQ(r.At(14, 10), black);
    EXPECT_EQ(r.At(10, 10), grey);               // both copies
    EXPECT_EQ(r.At(2, 10), (Rgba{0, 0, 0, 0}));  // nothing outside the shape
    EXPECT_NE(std::string(r.report.summary).find("satin is drawn as worked out"), std::string::npos)
        << r.report.summary;
    r = Composite(20, 20, {WithEffects(square, Effects({{"ChFX", satin(true)}}))});
    EXPECT_EQ(r.At(5, 10), grey);
    EXPECT_EQ(r.At(10, 10), black);
}

// A layer clipped to another keeps its effects inside the base's shape.
TEST(Effects, ClippedEffectsStayInTheBase) {
    Layer clipped = WithEffects(
        SolidLayer(Rect{0, 0, 4, 1}, {0, 255, 0, 255}),
        Effects({{"FrFX", Stroke("OutF", 2, Rgb(255, 0, 0))}, {"SoFi", Overlay(Rgb(0, 0, 255))}}));
    clipped.clipping = 1;
    const Result r = Composite(
        6, 1,
        {SolidLayer(Rect{0, 0, 6, 1}, kWhite), SolidLayer(Rect{1, 0, 5, 1}, {50, 50, 50, 255}), clipped});
    EXPECT_EQ(r.At(0, 0), kWhite);                  // outside the base: no stroke
    EXPECT_EQ(r.At(1, 0), (Rgba{0, 0, 255, 255}));  // the overlay, inside the base
    EXPECT_EQ(r.At(4, 0), (Rgba{255, 0, 0, 255}));  // the stroke, inside the base
    EXPECT_EQ(r.At(5, 0), kWhite);
}

// Effects switched off (the master switch, or each effect) draw nothing and leave the report exact;
// effects not drawn, or drawn only approximately, are counted and named.
TEST(Effects, SwitchesAndReport) {
    const Layer red = SolidLayer(Rect{0, 0, 1, 1}, {255, 0, 0, 255});
    Result r = Composite(1, 1, {WithEffects(red, Effects({{"SoFi", Overlay(Rgb(0, 0, 255))}}, false))});
    EXPECT_EQ(r.At(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(r.report.effects, 0);
    Desc off = Overlay(Rgb(0, 0, 255));
    off.Bool("enab", false);
    r = Composite(1, 1, {WithEffects(red, Effects({{"SoFi", off}}))});
    EXPECT_EQ(r.At(0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(r.report.effects, 0);
    Desc bevel = Effect();
    bevel.Enum("bvlS", "BESl", "strokeEmboss");
    r = Composite(1, 1, {WithEffects(red, Effects({{"SoFi", Overlay(Rgb(0, 0, 255))}, {"ebbl", bevel}}))});
    EXPECT_EQ(r.At(0, 0), (Rgba{0, 0, 255, 255}));  // the overlay is drawn, the stroke's emboss is not
    EXPECT_EQ(r.report.effects, 1);
    EXPECT_NE(std::string(r.report.summary).find("bevel and emboss on a stroke is not drawn"),
              std::string::npos)
        << r.report.summary;
    // Drawn, but only approximately: still counted, and the summary says what.
    Desc precise = Effect(100, "Scrn");
    precise.Object("Clr ", Rgb(255, 255, 0)).Unit("blur", "#Pxl", 2).Enum("GlwT", "BETE", "PrBL");
    r = Composite(1, 1, {WithEffects(red, Effects({{"OrGl", precise}}))});
    EXPECT_EQ(r.report.effects, 1);
    EXPECT_NE(std::string(r.report.summary).find("precise technique is drawn as the softer one"),
              std::string::npos)
        << r.report.summary;
    // Knockout and blend-if ranges are not applied to a layer drawn with its effects: said so.
    Layer options = WithEffects(red, Effects({{"SoFi", Overlay(Rgb(0, 0, 255))}}));
    options.additionalInfo.push_back(InfoBlock("knko", {1, 0, 0, 0}));
    options.blendingRanges = {0, 0, 255, 255, 0, 0, 255, 255, 10, 0, 255, 255, 0, 0, 255, 255};
    r = Composite(1, 1, {options});
    EXPECT_EQ(r.report.knockouts, 1);
    EXPECT_EQ(r.report.blendIf, 1);
    EXPECT_EQ(r.report.effects, 0);
}

// Damaged or extreme settings are clamped to Photoshop's limits or refused, never a crash: sizes of a
// billion pixels, distances beyond the canvas, a descriptor cut short, numbers that are not numbers.
TEST(Effects, DamagedAndExtremeSettings) {
    const Layer square = SolidLayer(Rect{2, 2, 4, 4}, {0, 0, 0, 255});
    const auto drawn = [&](const Bytes& effects) {
        return Composite(6, 6, {SolidLayer(Rect{0, 0, 6, 6}, kWhite), WithEffects(square, effects)});
    };
    Result r = drawn(Effects({{"FrFX", Stroke("OutF", 1e9, Rgb(255, 0, 0))}}));  // 250 at most
    EXPECT_EQ(r.At(0, 0), (Rgba{255, 0, 0, 255}));
    r = drawn(Effects({{"DrSh", Shadow(45, 1e9, 1e9, 100)}}));  // far beyond the canvas
    EXPECT_EQ(r.code, LAMIVEX_OK);
    EXPECT_EQ(r.At(0, 5), kWhite);
    r = drawn(Effects({{"DrSh", Shadow(NAN, NAN, NAN, NAN)}}));
    EXPECT_EQ(r.code, LAMIVEX_OK);
    r = drawn(Effects({{"FrFX", Stroke("OutF", -5, Rgb(255, 0, 0))}}));
    EXPECT_EQ(r.At(1, 2), kWhite);  // a negative size is none
    Bytes cut = Effects({{"SoFi", Overlay(Rgb(0, 0, 255))}});
    cut.resize(cut.size() / 2);
    r = drawn(cut);
    EXPECT_EQ(r.At(2, 2), (Rgba{0, 0, 0, 255}));  // the layer as stored
    EXPECT_EQ(r.report.effects, 1);
}
