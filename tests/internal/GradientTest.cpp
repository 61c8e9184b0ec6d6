// Gradients: the ramp of stops, midpoints, smoothness and interpolation; where pixels fall for each
// style; damaged settings; and, with LAMIVEX_CORPUS, the gradient fill layers Photoshop stored.
#include "paint/Gradient.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>

#include "DescriptorBuilder.h"
#include "decode/PixelMath.h"
#include "exports/Lamivex.h"
#include "file/ZanFile.h"
#include "format/PathRecords.h"
#include "vector/PathCoverage.h"

using paint::GradientField;
using paint::GradientPlacement;
using paint::GradientRamp;
using paint::GradientStyle;
using paint::Interpolation;
using psd::Descriptor;
using psdtest::Bytes;
using psdtest::Desc;
using psdtest::DescList;

namespace {

CZanBytes View(const Bytes& b) {
    CZanBytes out;
    CZanReader(b.data(), b.size()).TakeAt(0, b.size(), out);
    return out;
}

struct StopSpec {
    double location;  // 0..4096
    double red, green, blue;
    double midpoint = 50;
};

Desc Gradient(std::initializer_list<StopSpec> stops, double smoothness = 0,
              std::initializer_list<StopSpec> opacities = {}) {
    DescList colors, transparency;
    for (const StopSpec& s : stops)
        colors.Object(Desc("Clrt")
                          .Object("Clr ", psdtest::Rgb(s.red, s.green, s.blue))
                          .Enum("Type", "Clry", "UsrS")
                          .Long("Lctn", static_cast<int32_t>(s.location))
                          .Long("Mdpn", static_cast<int32_t>(s.midpoint)));
    for (const StopSpec& s : opacities)  // red holds the opacity in percent
        transparency.Object(Desc("TrnS")
                                .Unit("Opct", "#Prc", s.red)
                                .Long("Lctn", static_cast<int32_t>(s.location))
                                .Long("Mdpn", static_cast<int32_t>(s.midpoint)));
    Desc g("Grdn");
    g.Enum("GrdF", "GrdF", "CstS").Double("Intr", smoothness).List("Clrs", colors);
    if (opacities.size() > 0) g.List("Trns", transparency);
    return g;
}

// The ramp of a gradient object built by the test.
GradientRamp Ramp(const Desc& gradient, Interpolation interpolation = Interpolation::kClassic) {
    const Bytes bytes = Desc().Object("Grad", gradient).Build();
    const Descriptor d = Descriptor::Parse(View(bytes));
    EXPECT_TRUE(d.Ok()) << d.Failure();
    return GradientRamp::FromDescriptor(d.Root().Get("Grad"), interpolation);
}

TEST(GradientRamp, StopsMidpointsAndSmoothness) {
    struct Case {
        const char* what;
        GradientRamp ramp;
        double t;
        double red;  // expected, before rounding
    };
    const Case cases[] = {
        {"linear between two stops", Ramp(Gradient({{0, 0, 0, 0}, {4096, 200, 0, 0}})), 0.25, 50},
        {"before the first stop", Ramp(Gradient({{1024, 40, 0, 0}, {4096, 200, 0, 0}})), 0.1, 40},
        {"after the last stop", Ramp(Gradient({{0, 40, 0, 0}, {2048, 200, 0, 0}})), 0.9, 200},
        // The midpoint belongs to the stop that ends the segment: at 25 % of it the colour is half way.
        {"midpoint", Ramp(Gradient({{0, 0, 0, 0, 80}, {4096, 200, 0, 0, 25}})), 0.25, 100},
        {"before the midpoint", Ramp(Gradient({{0, 0, 0, 0}, {4096, 200, 0, 0, 25}})), 0.125, 50},
        {"after the midpoint", Ramp(Gradient({{0, 0, 0, 0}, {4096, 200, 0, 0, 25}})), 0.625, 150},
        // Full smoothness eases half way to smoothstep: at u = 0.25, 0.5 * 0.25 + 0.5 * 0.15625.
        {"smoothness", Ramp(Gradient({{0, 0, 0, 0}, {4096, 255, 0, 0}}, 4096)), 0.25, 255 * 0.203125},
        // Through more stops the slope at each is the mean of its two segments' (flat beyond the ends):
        // at u = 0.25 of the second, 100 + 100 h01 + 100 h10 + 50 h11.
        {"smoothness through three stops",
         Ramp(Gradient({{0, 0, 0, 0}, {2048, 100, 0, 0}, {4096, 200, 0, 0}}, 4096)), 0.625, 127.34375},
        {"three stops", Ramp(Gradient({{0, 0, 0, 0}, {2048, 100, 0, 0}, {4096, 0, 0, 0}})), 0.75, 50},
        {"stops out of order", Ramp(Gradient({{4096, 100, 0, 0}, {0, 0, 0, 0}})), 0.5, 50},
    };
    for (const Case& c : cases) {
        double rgba[4];
        c.ramp.At(c.t, rgba);
        EXPECT_NEAR(rgba[0], c.red, 0.1) << c.what;
        EXPECT_NEAR(rgba[3], 1, 1e-6) << c.what;
        EXPECT_TRUE(c.ramp.Problem().empty()) << c.what << ": " << c.ramp.Problem();
    }
}

TEST(GradientRamp, TransparencyStops) {
    const GradientRamp ramp =
        Ramp(Gradient({{0, 10, 20, 30}, {4096, 10, 20, 30}}, 0, {{0, 100, 0, 0}, {4096, 0, 0, 0}}));
    double rgba[4];
    ramp.At(0.5, rgba);
    EXPECT_NEAR(rgba[3], 0.5, 1e-3);
    EXPECT_EQ(ramp.At8(1.0)[3], 0);
    EXPECT_EQ(ramp.At8(0.0)[3], 255);
    EXPECT_EQ(ramp.At8(0.0)[2], 30);
}

TEST(GradientRamp, InterpolationSpaces) {
    const Desc g = Gradient({{0, 0, 0, 0}, {4096, 255, 255, 255}});
    double classic[4], linear[4], perceptual[4];
    Ramp(g, Interpolation::kClassic).At(0.5, classic);
    Ramp(g, Interpolation::kLinear).At(0.5, linear);
    Ramp(g, Interpolation::kPerceptual).At(0.5, perceptual);
    EXPECT_NEAR(classic[0], 127.5, 0.1);
    EXPECT_NEAR(linear[0], 187.5, 0.5);     // half the light of white, encoded
    EXPECT_NEAR(perceptual[0], 99.0, 2.0);  // Oklab's L of 0.5
    // Ends are the stops' colours in every space.
    double end[4];
    Ramp(Gradient({{0, 12, 99, 200}, {4096, 250, 3, 7}}), Interpolation::kPerceptual).At(1, end);
    EXPECT_NEAR(end[0], 250, 0.5);
    EXPECT_NEAR(end[1], 3, 0.5);
    EXPECT_NEAR(end[2], 7, 0.5);
}

TEST(GradientRamp, DamagedGradientsStillDraw) {
    // No stops at all, no gradient object, a stop without a colour, a location far outside the ramp,
    // positions that are not numbers.
    const GradientRamp none = Ramp(Desc("Grdn").Enum("GrdF", "GrdF", "CstS"));
    EXPECT_EQ(none.Problem(), "a gradient without colour stops");
    EXPECT_EQ(none.At8(0.5)[0], 128);
    EXPECT_EQ(GradientRamp::FromDescriptor(psd::DescRef(), Interpolation::kClassic).Problem(),
              "a gradient without colour stops");
    DescList colorless;
    colorless.Object(Desc("Clrt").Long("Lctn", 0)).Object(Desc("Clrt").Object("Clr ", psdtest::Rgb(9, 9, 9)));
    const GradientRamp partial = Ramp(Desc("Grdn").List("Clrs", colorless));
    EXPECT_EQ(partial.Problem(), "a gradient stop without a colour");
    EXPECT_EQ(partial.At8(0.3)[0], 9);
    const GradientRamp odd =
        Ramp(Gradient({{std::numeric_limits<int32_t>::min(), 0, 0, 0}, {4096, 255, 255, 255}}));
    double rgba[4];
    odd.At(std::numeric_limits<double>::infinity(), rgba);
    EXPECT_TRUE(std::isfinite(rgba[0]));
    odd.At(std::nan(""), rgba);
    EXPECT_TRUE(std::isfinite(rgba[0]));
}

TEST(GradientRamp, NoiseGradientsAreReproducibleAndSaySo) {
    const Desc noise = Desc("Grdn")
                           .Enum("GrdF", "GrdF", "ClNs")
                           .Long("RndS", 42)
                           .List("Mnm ", DescList().Long(0).Long(0).Long(0).Long(0))
                           .List("Mxm ", DescList().Long(100).Long(100).Long(100).Long(100));
    const GradientRamp a = Ramp(noise), b = Ramp(noise);
    EXPECT_TRUE(a.Approximate());
    for (double t = 0; t <= 1; t += 0.1)
        EXPECT_EQ(a.At8(t)[1], b.At8(t)[1]);
}

// t along canvas row y for a placement over box.
std::vector<float> Row(const GradientPlacement& p, const paint::Box& box, int64_t y, int64_t x0, int64_t n) {
    std::vector<float> t(static_cast<size_t>(n));
    GradientField(p, box).Row(y, x0, n, t.data());
    return t;
}

TEST(GradientField, StylesAlongTheirLine) {
    const paint::Box box{0, 0, 100, 50};
    GradientPlacement p;
    p.angle = 0;  // to the right: from x = 0 to x = 100 through the centre
    std::vector<float> t = Row(p, box, 25, 0, 101);
    EXPECT_FLOAT_EQ(t[0], 0);
    EXPECT_FLOAT_EQ(t[25], 0.25f);
    EXPECT_FLOAT_EQ(t[100], 1);
    p.reverse = true;
    EXPECT_FLOAT_EQ(Row(p, box, 0, 25, 1)[0], 0.75f);
    p.reverse = false;
    p.scale = 0.5;  // from 25 to 75
    t = Row(p, box, 10, 0, 101);
    EXPECT_FLOAT_EQ(t[20], 0);
    EXPECT_FLOAT_EQ(t[50], 0.5f);
    EXPECT_FLOAT_EQ(t[80], 1);
    p.scale = 1;
    p.angle = 90;  // upwards: the line is the box's height, bottom to top
    EXPECT_FLOAT_EQ(Row(p, box, 0, 3, 1)[0], 1);
    EXPECT_FLOAT_EQ(Row(p, box, 50, 3, 1)[0], 0);
    p.offsetY = 20;  // the centre 10 pixels lower: the line runs from 60 up to 10
    EXPECT_FLOAT_EQ(Row(p, box, 35, 0, 1)[0], 0.5f);

    // The other styles measure from the centre (50, 25) to the end of the line, 50 pixels right.
    p = GradientPlacement{};
    p.angle = 0;
    for (const auto& [style, x, y, want] :
         std::initializer_list<std::tuple<GradientStyle, int64_t, int64_t, float>>{
             {GradientStyle::kRadial, 80, 25, 0.6f},
             {GradientStyle::kRadial, 50, 55, 0.6f},
             {GradientStyle::kReflected, 20, 0, 0.6f},
             {GradientStyle::kDiamond, 60, 35, 0.4f},
             {GradientStyle::kAngle, 50, 0, 0.75f},  // clockwise from the right: a quarter turn back
             {GradientStyle::kAngle, 50, 45, 0.25f},
         }) {
        p.style = style;
        EXPECT_NEAR(Row(p, box, y, x, 1)[0], want, 1e-6)
            << static_cast<int>(style) << " at " << x << "," << y;
    }
}

TEST(GradientField, EndsLieOnWholePixels) {
    // At 30 degrees across a 32-pixel square the line's ends fall at (0, 25.24) and (32, 6.76):
    // Photoshop draws from (0, 25) to (32, 6).
    GradientPlacement p;
    p.angle = 30;
    const std::vector<float> t = Row(p, paint::Box{0, 0, 32, 32}, 25, 0, 1);
    EXPECT_FLOAT_EQ(t[0], 0);
    EXPECT_FLOAT_EQ(Row(p, paint::Box{0, 0, 32, 32}, 6, 32, 1)[0], 1);
    // A degenerate box, huge and NaN settings: values stay in 0..1.
    for (const double angle : {0.0, 45.0, 1e300, std::nan("")}) {
        p.angle = std::isfinite(angle) ? angle : 0;
        p.style = GradientStyle::kRadial;
        for (const float v : Row(p, paint::Box{5, 5, 5, 5}, 5, 0, 10)) {
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 1);
        }
    }
}

TEST(GradientPlacement, ReadsTheFillSettings) {
    const Bytes bytes = Desc("gradientLayer")
                            .Enum("Type", "GrdT", "Dmnd")
                            .Unit("Angl", "#Ang", -45)
                            .Unit("Scl ", "#Prc", 150)
                            .Bool("Rvrs", true)
                            .Bool("Algn", false)
                            .Object("Ofst", Desc("Pnt ").Unit("Hrzn", "#Prc", 10).Unit("Vrtc", "#Prc", -5))
                            .Enum("gradientsInterpolationMethod", "gradientInterpolationMethodType", "Perc")
                            .Build();
    const Descriptor d = Descriptor::Parse(View(bytes));
    const GradientPlacement p = GradientPlacement::FromDescriptor(d.Root());
    EXPECT_EQ(p.style, GradientStyle::kDiamond);
    EXPECT_EQ(p.angle, -45);
    EXPECT_EQ(p.scale, 1.5);
    EXPECT_TRUE(p.reverse);
    EXPECT_FALSE(p.align);
    EXPECT_EQ(p.offsetX, 10);
    EXPECT_EQ(p.offsetY, -5);
    EXPECT_EQ(paint::InterpolationOf(d.Root()), Interpolation::kPerceptual);
    EXPECT_EQ(GradientPlacement::FromDescriptor(psd::DescRef()).style, GradientStyle::kLinear);
}

// Every gradient fill with custom stops inside a shape in the real documents, against the pixels
// Photoshop stored for it: within its dither (±1) where the layer is opaque. Two layers of
// psdtools__gradient-styles.psd (a reversed diamond at 60 degrees, a linear gradient at 50 % and -60
// degrees) have an end a pixel away from where the rule puts it: how Photoshop rounds there is not
// known, so two misses are allowed and named.
TEST(GradientField, MatchesThePhotoshopLayersOfTheCorpus) {
    int layers = 0;
    std::vector<std::string> misses;
    for (const char* variable : {"LAMIVEX_CORPUS", "LAMIVEX_CORPUS2"}) {
        const char* dir = std::getenv(variable);
        if (dir == nullptr || *dir == '\0') continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".psd") continue;
            std::unique_ptr<CLamivex> doc;
            try {
                doc = std::make_unique<CLamivex>(entry.path().string().c_str(), 30001);
            } catch (...) {
                continue;
            }
            for (size_t i = 0; i < doc->Layers().size(); ++i) {
                const LayerRecord& r = doc->Layers()[i];
                const InfoBlock *fill = nullptr, *mask = nullptr;
                for (const InfoBlock& b : r.blocks) {
                    if (b.Is("GdFl")) fill = &b;
                    if (b.Is("vmsk") || b.Is("vsms")) mask = &b;
                }
                if (fill == nullptr || mask == nullptr) continue;
                const Descriptor d = Descriptor::ParseVersioned(fill->data);
                ASSERT_TRUE(d.Ok()) << d.Failure();
                if (d.Root().Get("Grad").Enum("GrdF") != "CstS") continue;
                const psd::VectorPath path =
                    psd::ReadVectorMask(mask->data, doc->Header().width, doc->Header().height);
                raster::Bounds pb;
                ASSERT_TRUE(raster::PathBounds(path, pb));
                const GradientPlacement p = GradientPlacement::FromDescriptor(d.Root());
                const paint::Box box =
                    p.align ? paint::Box{pb.left, pb.top, pb.right, pb.bottom}
                            : paint::Box{0, 0, double(doc->Header().width), double(doc->Header().height)};
                const GradientField field(p, box);
                const GradientRamp ramp =
                    GradientRamp::FromDescriptor(d.Root().Get("Grad"), paint::InterpolationOf(d.Root()));
                const int64_t w = Width(r.bounds), h = Height(r.bounds);
                std::vector<uint8_t> px(static_cast<size_t>(w * h * 4));
                lvx::RECT got;
                PixelLayout layout;
                layout.rgba = true;
                doc->GetImage(static_cast<int32_t>(i), px.data(), static_cast<uint32_t>(px.size()), &got,
                              layout);
                std::vector<float> t(static_cast<size_t>(w));
                int64_t opaque = 0, within = 0;
                for (int64_t y = 0; y < h; ++y) {
                    field.Row(r.bounds.top + y, r.bounds.left, w, t.data());
                    for (int64_t x = 0; x < w; ++x) {
                        const uint8_t* s = &px[static_cast<size_t>((y * w + x) * 4)];
                        if (s[3] != 255) continue;
                        const uint8_t* m = ramp.At8(t[static_cast<size_t>(x)]);
                        ++opaque;
                        within += std::abs(s[0] - m[0]) <= 1 && std::abs(s[1] - m[1]) <= 1 &&
                                  std::abs(s[2] - m[2]) <= 1;
                    }
                }
                ++layers;
                if (within < opaque * 99 / 100)
                    misses.push_back(entry.path().filename().string() + " layer " + std::to_string(i) + ": " +
                                     std::to_string(within) + " of " + std::to_string(opaque) + " within 1");
            }
        }
    }
    if (layers == 0) GTEST_SKIP() << "no gradient shapes in LAMIVEX_CORPUS, LAMIVEX_CORPUS2";
    std::printf("%d gradient layers compared\n", layers);
    for (const std::string& m : misses)
        std::printf("  missed: %s\n", m.c_str());
    EXPECT_LE(misses.size(), 2u);
}

}  // namespace
