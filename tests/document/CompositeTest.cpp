// LamivexDoc_Composite on documents built for each case: the blend formulas at their extremes and at
// half strength, fill against opacity, clipping, groups, masks, the options, the report and refusals.
// The expected pixels of the tables come from the reference compositor (tests/composite), whose rules
// were measured against Photoshop's merged images; those marked "stored" are Photoshop's own.
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sys/resource.h>
#endif
// AddressSanitizer reserves terabytes of address space: a limit on it leaves the runtime no room.
#if defined(__SANITIZE_ADDRESS__)  // GCC
#define LVX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)  // clang
#if __has_feature(address_sanitizer)
#define LVX_ADDRESS_SANITIZER 1
#endif
#endif

#include <array>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "DocumentTest.h"

using namespace psdtest;

namespace {

using Rgba = std::array<int, 4>;

struct Look {
    std::string blend = "norm";
    uint8_t opacity = 255;
    uint8_t fill = 255;
    bool clipping = false;
    bool hidden = false;
    bool transparencyShapes = true;
};

// A layer over r, every pixel c.
Layer Solid(const Rect& r, const Rgba& c, const Look& look = {}, const std::string& name = "layer") {
    const int32_t w = r.Width(), h = r.Height();
    Layer layer = LayerAt(r,
                          {RawChannel(-1, Flat(w, h, static_cast<uint8_t>(c[3]))),
                           RawChannel(0, Flat(w, h, static_cast<uint8_t>(c[0]))),
                           RawChannel(1, Flat(w, h, static_cast<uint8_t>(c[1]))),
                           RawChannel(2, Flat(w, h, static_cast<uint8_t>(c[2])))},
                          name);
    layer.blendKey = look.blend;
    layer.opacity = look.opacity;
    layer.clipping = look.clipping ? 1 : 0;
    layer.flags = look.hidden ? 2 : 0;
    if (look.fill != 255) layer.additionalInfo.push_back(InfoBlock("iOpa", {look.fill, 0, 0, 0}));
    if (!look.transparencyShapes) layer.additionalInfo.push_back(InfoBlock("tsly", {0, 0, 0, 0}));
    return layer;
}

// A group around layers (bottom first): its end marker, the layers, its folder record.
std::vector<Layer> Group(std::vector<Layer> inside, const std::string& blend, uint8_t opacity = 255,
                         bool hidden = false) {
    Layer end = LayerAt(Rect{}, {}, "</Layer group>");
    end.additionalInfo = {DividerBlock(3)};
    Layer folder = LayerAt(Rect{}, {}, "group");
    folder.additionalInfo = {DividerBlock(1, blend)};
    folder.opacity = opacity;
    folder.flags = hidden ? 2 : 0;
    inside.insert(inside.begin(), end);
    inside.push_back(folder);
    return inside;
}

Bytes Doc(int32_t w, int32_t h, const std::vector<Layer>& layers) {
    Document d = Canvas(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    d.layers = layers;
    return d.Build();
}

using Result = CompositeResult;

Result Composite(const Bytes& bytes, const LamivexCompositeOptions* options = nullptr) {
    return CompositeOf(bytes, options);
}

// The pixel of a 1 x 1 document of these layers.
Rgba Pixel(const std::vector<Layer>& layers) {
    const Result r = Composite(Doc(1, 1, layers));
    EXPECT_EQ(r.code, LAMIVEX_OK) << r.message;
    return r.code == LAMIVEX_OK ? r.At(0) : Rgba{-1, -1, -1, -1};
}

const Rect kOne{0, 0, 1, 1};

Rgba Grey(int v, int a = 255) {
    return {v, v, v, a};
}

}  // namespace

// Each mode with an opaque grey source over an opaque grey backdrop, (b, s) at (0, 0), (0, 255),
// (255, 0), (255, 255).
TEST(Composite, EveryModeAtBlackAndWhite) {
    const struct {
        const char* key;
        std::array<int, 4> expected;
    } cases[] = {
        {"norm", {0, 255, 0, 255}},   {"diss", {0, 255, 0, 255}},   {"dark", {0, 0, 0, 255}},
        {"lite", {0, 255, 255, 255}}, {"mul ", {0, 0, 0, 255}},     {"scrn", {0, 255, 255, 255}},
        {"div ", {0, 0, 255, 255}},   {"idiv", {0, 0, 255, 255}},   {"lddg", {0, 255, 255, 255}},
        {"lbrn", {0, 0, 0, 255}},     {"over", {0, 0, 255, 255}},   {"sLit", {0, 0, 255, 255}},
        {"hLit", {0, 254, 0, 255}},  // the light half screens with 2s - 256: white over black is 254
        {"vLit", {0, 255, 0, 255}},  // no backdrop special cases, unlike colour burn and dodge
        {"lLit", {0, 254, 0, 255}},  // b + 2s - 256
        {"pLit", {0, 255, 0, 255}},   {"hMix", {0, 0, 255, 255}},   {"diff", {0, 255, 255, 0}},
        {"smud", {0, 255, 255, 0}},   {"fsub", {0, 0, 255, 0}},     {"fdiv", {0, 0, 255, 255}},
        {"dkCl", {0, 0, 0, 255}},     {"lgCl", {0, 255, 255, 255}}, {"hue ", {0, 0, 255, 255}},
        {"sat ", {0, 0, 255, 255}},   {"colr", {0, 0, 255, 255}},   {"lum ", {0, 255, 0, 255}},
        {"what", {0, 255, 0, 255}},  // a key no mode has is drawn as normal
    };
    for (const auto& c : cases) {
        int k = 0;
        for (int b : {0, 255})
            for (int s : {0, 255}) {
                Look look;
                look.blend = c.key;
                const Rgba got = Pixel({Solid(kOne, Grey(b)), Solid(kOne, Grey(s), look)});
                EXPECT_EQ(got, Grey(c.expected[static_cast<size_t>(k)])) << c.key << " b " << b << " s " << s;
                ++k;
            }
    }
}

// Source (60, 180, 230) over backdrop (200, 120, 40): at opacity 128, at fill 128 (the same but in the
// eight modes that take fill inside the blend), and at alpha 180 over a backdrop at alpha 100.
TEST(Composite, EveryModeAtHalfStrengthAndOverPartialTransparency) {
    const struct {
        const char* key;
        std::array<int, 3> opacity, fill;
        Rgba partial;
    } cases[] = {
        {"norm", {130, 150, 135}, {130, 150, 135}, {79, 172, 204, 209}},
        {"diss", {130, 150, 135}, {130, 150, 135}, {79, 172, 204, 209}},
        {"dark", {130, 120, 40}, {130, 120, 40}, {79, 151, 139, 209}},
        {"mul ", {123, 102, 38}, {123, 102, 38}, {75, 140, 138, 209}},
        {"idiv", {110, 92, 28}, {166, 96, 28}, {67, 133, 131, 209}},
        {"lbrn", {102, 82, 27}, {102, 82, 27}, {60, 126, 131, 209}},
        {"dkCl", {200, 120, 40}, {200, 120, 40}, {127, 151, 139, 209}},
        {"lite", {200, 150, 135}, {200, 150, 135}, {127, 172, 204, 209}},
        {"scrn", {207, 168, 137}, {207, 168, 137}, {131, 184, 205, 209}},
        {"div ", {228, 188, 148}, {227, 185, 73}, {145, 197, 212, 209}},
        {"lddg", {228, 188, 148}, {230, 210, 155}, {145, 197, 212, 209}},
        {"lgCl", {130, 150, 135}, {130, 150, 135}, {79, 172, 204, 209}},
        {"over", {185, 145, 56}, {185, 145, 56}, {117, 168, 150, 209}},
        {"sLit", {188, 132, 64}, {188, 132, 64}, {119, 159, 155, 209}},
        {"hLit", {147, 148, 126}, {147, 148, 126}, {91, 170, 198, 209}},
        {"vLit", {169, 162, 122}, {180, 151, 67}, {106, 179, 195, 209}},
        {"lLit", {132, 172, 142}, {132, 172, 142}, {81, 186, 208, 209}},
        {"pLit", {160, 120, 123}, {160, 120, 123}, {100, 151, 195, 209}},
        {"hMix", {228, 188, 148}, {205, 165, 55}, {145, 197, 212, 209}},
        {"diff", {170, 90, 115}, {170, 30, 75}, {106, 131, 190, 209}},
        {"smud", {183, 125, 119}, {183, 125, 119}, {116, 154, 192, 209}},
        {"fsub", {170, 60, 20}, {170, 60, 20}, {106, 111, 126, 209}},
        {"fdiv", {228, 145, 42}, {228, 145, 42}, {145, 168, 141, 209}},
        {"hue ", {125, 142, 126}, {125, 142, 126}, {76, 167, 198, 209}},
        {"sat ", {202, 119, 37}, {202, 119, 37}, {128, 151, 137, 209}},
        {"colr", {122, 143, 128}, {122, 143, 128}, {74, 167, 198, 209}},
        {"lum ", {208, 128, 48}, {208, 128, 48}, {132, 156, 144, 209}},
    };
    const Rgba back{200, 120, 40, 255}, source{60, 180, 230, 255};
    for (const auto& c : cases) {
        Look half;
        half.blend = c.key;
        half.opacity = 128;
        Rgba got = Pixel({Solid(kOne, back), Solid(kOne, source, half)});
        EXPECT_EQ(got, (Rgba{c.opacity[0], c.opacity[1], c.opacity[2], 255})) << c.key << " at opacity 128";
        Look fill;
        fill.blend = c.key;
        fill.fill = 128;
        got = Pixel({Solid(kOne, back), Solid(kOne, source, fill)});
        EXPECT_EQ(got, (Rgba{c.fill[0], c.fill[1], c.fill[2], 255})) << c.key << " at fill 128";
        Look mode;
        mode.blend = c.key;
        got = Pixel({Solid(kOne, Rgba{200, 120, 40, 100}), Solid(kOne, Rgba{60, 180, 230, 180}, mode)});
        EXPECT_EQ(got, c.partial) << c.key << " over partial transparency";
    }
}

TEST(Composite, PhotoshopsStoredPixels) {
    // stored: a layer at opacity 128 with alpha 116 over grey 204 gives blue 158
    Look half;
    half.opacity = 128;
    EXPECT_EQ(Pixel({Solid(kOne, Grey(204)), Solid(kOne, Rgba{255, 255, 0, 116}, half)})[2], 158);
    // stored: the colour share is taken with the result's alpha already rounded: green 120, not 119
    EXPECT_EQ(Pixel({Solid(kOne, Rgba{0, 173, 226, 254}), Solid(kOne, Rgba{66, 111, 227, 220})}),
              (Rgba{57, 120, 227, 255}));
    // stored: a normal group at opacity 128 fades its flattened content: (225, 225, 123), not
    // (224, 224, 122) as opacity in alpha would give
    const Rgba faded = Pixel([] {
        std::vector<Layer> layers = {Solid(kOne, Grey(204))};
        for (Layer& l : Group({Solid(kOne, Rgba{255, 255, 0, 203})}, "norm", 128))
            layers.push_back(l);
        return layers;
    }());
    EXPECT_EQ(faded, (Rgba{225, 225, 123, 255}));
    // stored: base (111, 19, 19) at 123 with white at 168 clipped to it, over white
    Look clipped;
    clipped.clipping = true;
    EXPECT_EQ(Pixel({Solid(kOne, Grey(255)), Solid(kOne, Rgba{111, 19, 19, 123}),
                     Solid(kOne, Rgba{255, 255, 255, 168}, clipped)}),
              (Rgba{231, 216, 216, 255}));
    // stored: linear light at fill 51 with transparency shapes off over a partly transparent backdrop:
    // alpha 206 and colour within 1 of (63, 78, 66); fill as transparency would give (63, 101, 91)
    Look special;
    special.blend = "lLit";
    special.fill = 51;
    special.transparencyShapes = false;
    const Rgba lit = Pixel({Solid(kOne, Rgba{0, 134, 121, 194}), Solid(kOne, Rgba{255, 0, 0, 255}, special)});
    EXPECT_EQ(lit[3], 206);
    EXPECT_LE(std::abs(lit[0] - 63) + std::abs(lit[1] - 78) + std::abs(lit[2] - 66), 3);
}

TEST(Composite, FillIsOpacityInNormalModesAndInsideTheBlendInTheSpecialEight) {
    Look fill, opacity;
    fill.fill = opacity.opacity = 100;
    const Rgba back{40, 80, 120, 255};
    EXPECT_EQ(Pixel({Solid(kOne, back), Solid(kOne, Rgba{255, 0, 0, 255}, fill)}),
              Pixel({Solid(kOne, back), Solid(kOne, Rgba{255, 0, 0, 255}, opacity)}));
    // At fill 0 a special mode leaves an opaque backdrop as it is; at opacity 0 every mode does.
    for (const char* key : {"idiv", "lbrn", "div ", "lddg", "vLit", "lLit", "diff"}) {
        Look none;
        none.blend = key;
        none.fill = 0;
        EXPECT_EQ(Pixel({Solid(kOne, back), Solid(kOne, Grey(200), none)}), back) << key;
    }
    // Over transparency the plain source adds coverage times fill.
    Look dodge;
    dodge.blend = "lddg";
    dodge.fill = 128;
    EXPECT_EQ(Pixel({Solid(kOne, Grey(200), dodge)}), (Rgba{200, 200, 200, 128}));
}

TEST(Composite, ClippingGroups) {
    Look clipped;
    clipped.clipping = true;
    // A clipped layer that covers the base replaces its colour and keeps its coverage.
    EXPECT_EQ(Pixel({Solid(kOne, Rgba{111, 19, 19, 123}), Solid(kOne, Rgba{0, 0, 255, 255}, clipped)}),
              (Rgba{0, 0, 255, 123}));
    // It draws only where the base is: a base over the left pixel of two.
    const Result r = Composite(Doc(
        2, 1, {Solid(Rect{0, 0, 1, 1}, Grey(10)), Solid(Rect{0, 0, 2, 1}, Rgba{0, 255, 0, 255}, clipped)}));
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(r.At(0), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(r.At(1), (Rgba{0, 0, 0, 0}));
    // A hidden base hides what is clipped to it; a hidden clipped layer is skipped.
    Look hidden;
    hidden.hidden = true;
    Look hiddenClip = clipped;
    hiddenClip.hidden = true;
    EXPECT_EQ(Pixel({Solid(kOne, Grey(255)), Solid(kOne, Grey(111), hidden), Solid(kOne, Grey(0), clipped)}),
              Grey(255));
    EXPECT_EQ(Pixel({Solid(kOne, Grey(111)), Solid(kOne, Grey(0), hiddenClip)}), Grey(111));
    // The base's opacity weakens the whole clipping group, its mode blends it: a multiply base at
    // opacity 128 with red clipped to it over white.
    Look base;
    base.blend = "mul ";
    base.opacity = 128;
    EXPECT_EQ(Pixel({Solid(kOne, Grey(255)), Solid(kOne, Grey(0), base),
                     Solid(kOne, Rgba{255, 0, 0, 255}, clipped)}),
              (Rgba{255, 127, 127, 255}));
}

TEST(Composite, PassThroughAndIsolatedGroups) {
    const Layer back = Solid(kOne, Rgba{30, 60, 90, 255});
    Look screen;
    screen.blend = "scrn";
    const Layer top = Solid(kOne, Rgba{200, 100, 50, 140}, screen);
    const Rgba direct = Pixel({back, top});
    std::vector<Layer> pass = {back}, isolated = {back};
    for (const Layer& l : Group({top}, "pass"))
        pass.push_back(l);
    for (const Layer& l : Group({top}, "norm"))
        isolated.push_back(l);
    // A pass-through group at full opacity is no group at all.
    EXPECT_EQ(Pixel(pass), direct);
    // An isolated group flattens its content on transparency first, where screen has nothing to
    // blend with: the content goes on as normal.
    const Rgba normal = Pixel({back, Solid(kOne, Rgba{200, 100, 50, 140})});
    EXPECT_EQ(Pixel(isolated), normal);
    EXPECT_NE(direct, normal);
    // A pass-through group at opacity 0 leaves the canvas as it was; a hidden group draws nothing.
    std::vector<Layer> faded = {back}, hidden = {back};
    for (const Layer& l : Group({top}, "pass", 0))
        faded.push_back(l);
    for (const Layer& l : Group({top}, "pass", 255, true))
        hidden.push_back(l);
    EXPECT_EQ(Pixel(faded), (Rgba{30, 60, 90, 255}));
    EXPECT_EQ(Pixel(hidden), (Rgba{30, 60, 90, 255}));
}

TEST(Composite, UserMasks) {
    // A mask over the middle two pixels of four: 0 then 255 inside, its default 255 outside.
    const auto masked = [](uint8_t defaultColor, uint8_t flags, std::optional<uint8_t> density) {
        Layer l = Solid(Rect{0, 0, 4, 1}, Grey(100));
        l.channels.push_back(RawChannel(-2, Bytes{0, 255}));
        l.maskData =
            MaskData(Rect{1, 0, 3, 1}, defaultColor, static_cast<uint8_t>(flags | (density ? 0x10 : 0)));
        if (density) {
            l.maskData[18] = 0x01;
            l.maskData[19] = *density;
        }
        return Composite(Doc(4, 1, {l}));
    };
    Result r = masked(255, 0, std::nullopt);
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(r.At(0)[3], 255);
    EXPECT_EQ(r.At(1), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(r.At(2)[3], 255);
    EXPECT_EQ(r.At(3)[3], 255);
    r = masked(0, 0, std::nullopt);  // default colour 0 hides what lies outside the mask
    EXPECT_EQ(r.At(0)[3], 0);
    EXPECT_EQ(r.At(2)[3], 255);
    r = masked(0, 0x02, std::nullopt);  // a disabled mask is ignored
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.At(i), Grey(100)) << i;
    r = masked(255, 0, 204);  // density 204 weakens the mask: 0 becomes 51, as Photoshop draws it
    EXPECT_EQ(r.At(1)[3], 51);
    EXPECT_EQ(r.At(0)[3], 255);
    EXPECT_EQ(r.report.maskParameters, 0);
}

TEST(Composite, LayersOffTheCanvasAndMatting) {
    // Red opaque and green at 128 from x = -1: only the green pixel is on the canvas. A layer wholly
    // outside the canvas is never read (its data is corrupt).
    Layer edge = LayerAt(Rect{-1, 0, 1, 1},
                         {RawChannel(0, Bytes{255, 0}), RawChannel(1, Bytes{0, 255}),
                          RawChannel(2, Bytes{0, 0}), RawChannel(-1, Bytes{255, 128})},
                         "edge");
    Layer outside = Solid(Rect{5, 0, 7, 1}, Grey(1));
    outside.channels[1] = Channel{0, 1, Bytes{0, 1, 0x7F}, {}};
    const Bytes bytes = Doc(2, 1, {edge, outside});
    Result r = Composite(bytes);
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(r.At(0), (Rgba{0, 255, 0, 128}));
    EXPECT_EQ(r.At(1), (Rgba{0, 0, 0, 0}));
    LamivexCompositeOptions white = SizedCompositeOptions();
    white.flags = LAMIVEX_COMPOSITE_BACKGROUND;
    white.background[0] = white.background[1] = white.background[2] = 255;
    r = Composite(bytes, &white);
    EXPECT_EQ(r.At(0), (Rgba{127, 255, 127, 255}));
    EXPECT_EQ(r.At(1), (Rgba{255, 255, 255, 255}));
}

TEST(Composite, OptionsHideShowGroupOrderAndBackground) {
    // Layers: 0 red, 1 green (hidden), inside group 3: 2 blue.
    Look hidden;
    hidden.hidden = true;
    std::vector<Layer> layers = {Solid(kOne, Rgba{255, 0, 0, 255}),
                                 Solid(kOne, Rgba{0, 255, 0, 255}, hidden)};
    for (const Layer& l : Group({Solid(kOne, Rgba{0, 0, 255, 128})}, "pass"))
        layers.push_back(l);
    const Bytes bytes = Doc(1, 1, layers);
    EXPECT_EQ(Composite(bytes).At(0), (Rgba{127, 0, 128, 255}));
    const int32_t one = 1, three = 3, zero = 0;
    LamivexCompositeOptions o = SizedCompositeOptions();
    o.show = &one;
    o.showCount = 1;
    EXPECT_EQ(Composite(bytes, &o).At(0), (Rgba{0, 127, 128, 255}));
    o.hide = &three;
    o.hideCount = 1;
    EXPECT_EQ(Composite(bytes, &o).At(0), (Rgba{0, 255, 0, 255}));
    o.hide = &one;  // in both lists: hidden
    EXPECT_EQ(Composite(bytes, &o).At(0), (Rgba{127, 0, 128, 255}));
    LamivexCompositeOptions g = SizedCompositeOptions();
    g.flags = LAMIVEX_COMPOSITE_GROUP | LAMIVEX_COMPOSITE_BGRA;
    g.group = 3;
    g.hide = &zero;  // outside the group: no matter
    g.hideCount = 1;
    Result r = Composite(bytes, &g);
    EXPECT_EQ(r.At(0), (Rgba{255, 0, 0, 128}));  // blue at 128, in BGRA order
    EXPECT_EQ(r.rect.right, 1);
    EXPECT_EQ(r.rect.bottom, 1);
    g.flags |= LAMIVEX_COMPOSITE_BACKGROUND;
    g.background[0] = 255;  // red, green, blue
    EXPECT_EQ(Composite(bytes, &g).At(0), (Rgba{128, 0, 127, 255}));
}

TEST(Composite, RefusalsInWords) {
    const Bytes bytes = Doc(2, 2, Group({Solid(Rect{0, 0, 2, 2}, Grey(9))}, "norm"));
    Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK);
    std::vector<uint8_t> pixels(16);
    LamivexError error{};
    LamivexCompositeOptions opt = SizedCompositeOptions();
    const auto call = [&](size_t size, const LamivexCompositeOptions* options) {
        error = LamivexError{};
        return LamivexDoc_Composite(o.doc.get(), options, pixels.data(), size, nullptr, nullptr, &error);
    };
    EXPECT_EQ(call(16, nullptr), LAMIVEX_OK);
    EXPECT_EQ(call(15, nullptr), LAMIVEX_BUFFER_TOO_SMALL);
    EXPECT_STREQ(error.message, "the composite: the buffer holds 15 bytes, the image needs 16");
    EXPECT_EQ(LamivexDoc_Composite(nullptr, nullptr, pixels.data(), 16, nullptr, nullptr, &error),
              LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(LamivexDoc_Composite(o.doc.get(), nullptr, nullptr, 16, nullptr, nullptr, &error),
              LAMIVEX_BUFFER_TOO_SMALL);
    opt.flags = 16;
    EXPECT_EQ(call(16, &opt), LAMIVEX_INVALID_ARGUMENT);
    opt = SizedCompositeOptions();
    opt.hideCount = -1;
    EXPECT_EQ(call(16, &opt), LAMIVEX_INVALID_ARGUMENT);
    opt.hideCount = 1;  // and no list
    EXPECT_EQ(call(16, &opt), LAMIVEX_INVALID_ARGUMENT);
    const int32_t beyond = 3;
    opt.hide = &beyond;
    EXPECT_EQ(call(16, &opt), LAMIVEX_BAD_INDEX);
    EXPECT_STREQ(error.message, "hide: no layer 3: the document has 2 layers");
    opt = SizedCompositeOptions();
    opt.flags = LAMIVEX_COMPOSITE_GROUP;
    opt.group = 0;
    EXPECT_EQ(call(16, &opt), LAMIVEX_INVALID_ARGUMENT);
    EXPECT_STREQ(error.message, "layer 0 \"layer\" is not a group");
    opt.group = 1;
    EXPECT_EQ(call(16, &opt), LAMIVEX_OK);
    // A record whose size was not set; one from a header whose record ended after flags, whose later
    // fields are not read.
    opt = LamivexCompositeOptions{};
    EXPECT_EQ(call(16, &opt), LAMIVEX_INVALID_ARGUMENT);
    EXPECT_STREQ(error.message, "LamivexCompositeOptions.size is not set");
    opt.size = offsetof(LamivexCompositeOptions, flags) + sizeof opt.flags;
    opt.flags = LAMIVEX_COMPOSITE_BGRA;
    opt.hideCount = -1;
    EXPECT_EQ(call(16, &opt), LAMIVEX_OK);
}

TEST(Composite, DamagedLayerFailsNamingIt) {
    // Run-length rows that do not decode to the layer's width.
    Layer bad = Solid(Rect{0, 0, 2, 2}, Grey(5), {}, "Sky");
    bad.channels[1] = Channel{0, 1, Bytes{0, 1, 0, 1, 0x7F, 7}, {}};
    Opened o;
    const Bytes bytes = Doc(2, 2, {Solid(Rect{0, 0, 2, 2}, Grey(1)), bad});
    o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    std::vector<uint8_t> pixels(16);
    LamivexError error{};
    EXPECT_EQ(LamivexDoc_Composite(o.doc.get(), nullptr, pixels.data(), 16, nullptr, nullptr, &error),
              LAMIVEX_CORRUPT_RLE);
    EXPECT_STREQ(error.message, "layer 1 \"Sky\": corrupt run-length data");
    // Hidden, it is not read.
    const int32_t one = 1;
    LamivexCompositeOptions hide = SizedCompositeOptions();
    hide.hide = &one;
    hide.hideCount = 1;
    EXPECT_EQ(LamivexDoc_Composite(o.doc.get(), &hide, pixels.data(), 16, nullptr, nullptr, &error),
              LAMIVEX_OK);
}

TEST(Composite, ReportCountsWhatTheFileHoldsOnlyAsPixels) {
    Layer text = Solid(kOne, Grey(1), {}, "text");
    text.additionalInfo.push_back(InfoBlock("TySh", Bytes(8, 0)));
    // A fill whose stored pixels cover the canvas is Photoshop's own drawing of it: drawn completely,
    // even with settings that cannot be read.
    Layer fill = Solid(kOne, Grey(2), {}, "fill");
    fill.additionalInfo.push_back(InfoBlock("SoCo", Bytes(8, 0)));
    Layer adjustment = Solid(kOne, Grey(3), {}, "curves");
    adjustment.additionalInfo.push_back(InfoBlock("curv", Bytes(3, 0)));  // cut short: not applied
    Look dissolve;
    dissolve.blend = "diss";
    // Blend-if ranges are drawn (tests/document/LayerOptionsTest.cpp): not counted.
    Layer ranges = Solid(kOne, Grey(4), dissolve, "ranges");
    ranges.blendingRanges = {0, 0, 255, 255, 0, 0, 255, 255, 10, 0, 255, 255, 0, 0, 255, 255};
    Look hidden;
    hidden.hidden = true;
    Layer hiddenText = Solid(kOne, Grey(5), hidden, "hidden text");
    hiddenText.additionalInfo.push_back(InfoBlock("TySh", Bytes(8, 0)));
    Result r = Composite(Doc(1, 1, {text, fill, adjustment, ranges, hiddenText}));
    ASSERT_EQ(r.code, LAMIVEX_OK) << r.message;
    EXPECT_EQ(r.report.layersDrawn, 4);
    EXPECT_EQ(r.report.texts, 1);
    EXPECT_EQ(r.report.fills, 0);
    EXPECT_EQ(r.report.adjustments, 1);
    EXPECT_EQ(r.report.dissolves, 1);
    EXPECT_EQ(r.report.blendIf, 0);
    EXPECT_EQ(r.report.effects + r.report.shapes + r.report.smartObjects + r.report.vectorMasks, 0);
    EXPECT_STREQ(r.report.summary,
                 "approximate: 1 adjustment layer is not applied exactly; "
                 "1 text layer is drawn from its stored pixels; 1 layer in dissolve mode is drawn as normal"
                 " (layer 2 \"curves\": a curves adjustment is not applied: its block is damaged or of a "
                 "form not known)");
    r = Composite(Doc(1, 1, {Solid(kOne, Grey(1)), Solid(kOne, Grey(2))}));
    EXPECT_EQ(r.report.layersDrawn, 2);
    EXPECT_STREQ(r.report.summary, "exact: the file holds everything that was drawn");
}

TEST(Composite, GroupsNestedDeeperThanAnyApplicationNestsThemAreRefused) {
    const auto nested = [](int levels) {
        std::vector<Layer> layers = {Solid(kOne, Grey(50))};
        for (int i = 0; i < levels; ++i)
            layers = Group(layers, "pass");
        return Doc(1, 1, layers);
    };
    const Result ok = Composite(nested(64));
    EXPECT_EQ(ok.code, LAMIVEX_OK) << ok.message;
    EXPECT_EQ(ok.At(0), Grey(50));
    Opened o = OpenBytes(nested(65));
    ASSERT_EQ(o.code, LAMIVEX_OK);
    std::vector<uint8_t> pixels(4);
    LamivexError error{};
    EXPECT_EQ(LamivexDoc_Composite(o.doc.get(), nullptr, pixels.data(), 4, nullptr, nullptr, &error),
              LAMIVEX_NESTED_TOO_DEEP);
    EXPECT_STREQ(error.message, "groups nested 65 deep: at most 64 levels are composited");
}

TEST(Composite, AWideDamagedLayerFailsWithoutHoldingItsWidth) {
    // A layer of one row a billion pixels wide, across the canvas, whose run-length rows decode to one
    // byte each: reading it fails at once, without a row buffer of its width being filled. Opening
    // reserves scratch for the widest plane, which a 32-bit process cannot have at a gigabyte; there
    // the layer is 64 million pixels wide.
    constexpr int32_t half = sizeof(void*) == 8 ? 1 << 29 : 1 << 25;
    Layer wide = LayerAt(Rect{-half, 0, half - 1, 1}, {}, "wide");
    for (int16_t id : {-1, 0, 1, 2})
        wide.channels.push_back(Channel{id, 1, Bytes{0, 2, 0, 7}, {}});
    const Result r = [&] {
        Result out;
        const Bytes bytes = Doc(4, 1, {wide});
        Opened o = OpenBytes(bytes);
        EXPECT_EQ(o.code, LAMIVEX_OK) << o.message;
        if (o.code != LAMIVEX_OK) return out;
        out.pixels.resize(16);
        LamivexError error{};
        out.code =
            LamivexDoc_Composite(o.doc.get(), nullptr, out.pixels.data(), 16, nullptr, nullptr, &error);
        out.message = error.message;
        return out;
    }();
    EXPECT_EQ(r.code, LAMIVEX_CORRUPT_RLE);
    EXPECT_EQ(r.message, "layer 0 \"wide\": corrupt run-length data");
}

#if defined(__linux__) && !defined(LVX_ADDRESS_SANITIZER)
TEST(Composite, DeeplyNestedGroupsNeedNoMoreMemoryThanAFewRowsOfBuffers) {
    // Sixty-four isolated groups, each with a layer below the group nested in it, over 1000 x 1000: a
    // buffer of the canvas a level would take 256 MB. In a process whose address space leaves room for
    // little more than the library's budget of buffers, the composite draws, and every pixel is that of
    // the same nesting over one pixel.
    const auto nested = [](int32_t w, int32_t h) {
        std::vector<Layer> layers;
        for (int k = 0; k < 64; ++k) {
            Layer l = LayerAt(Rect{0, 0, w, h}, {}, "layer");
            const int values[] = {150, 3 * k, 255 - 2 * k, 100};
            for (int16_t id = -1; id < 3; ++id)
                l.channels.push_back(RleChannel(id, Flat(w, h, static_cast<uint8_t>(values[id + 1])), w, h));
            std::vector<Layer> inside = {l};
            inside.insert(inside.end(), layers.begin(), layers.end());
            layers = Group(inside, k % 2 ? "mul " : "norm");
        }
        return Doc(w, h, layers);
    };
    const Rgba expected = Composite(nested(1, 1)).At(0);
    const Bytes bytes = nested(1000, 1000);
    const auto drawWithLittleRoom = [&] {
        long kib = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) kib = std::atol(line.c_str() + 7);
        const rlim_t room = (static_cast<rlim_t>(kib) << 10) + (rlim_t{160} << 20);
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        const Result r = Composite(bytes);
        if (r.code != LAMIVEX_OK) {
            std::fprintf(stderr, "%s (code %d)\n", r.message.c_str(), r.code);
            std::exit(1);
        }
        for (size_t i = 0; i < r.pixels.size() / 4; ++i)
            if (r.At(i) != expected) std::exit(2);
        std::exit(0);
    };
    EXPECT_EXIT(drawWithLittleRoom(), ::testing::ExitedWithCode(0), "");
}
#endif
