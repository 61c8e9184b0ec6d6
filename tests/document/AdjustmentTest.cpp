// Adjustment layers in LamivexDoc_Composite, on documents built for each case: what each adjustment
// does to known colours (the expected values follow the rules measured against Photoshop's merged
// images, docs/compositing.md), its mask, opacity and blend mode, where it acts (clipping, isolated and
// pass-through groups, transparency), the report, and damaged blocks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DescriptorBuilder.h"
#include "DocumentTest.h"

using namespace psdtest;

namespace {

// An adjustment layer: no pixels, its block, optionally a mask plane over maskRect.
Layer Adjustment(const std::string& key, const Bytes& data, const Bytes* mask = nullptr,
                 const Rect& maskRect = {}, uint8_t maskDefault = 0) {
    Layer layer = LayerAt(Rect{}, {}, "adjustment");
    if (mask != nullptr) {
        layer.channels.push_back(RawChannel(-2, *mask));
        layer.maskData = MaskData(maskRect, maskDefault, 0);
    }
    layer.additionalInfo.push_back(InfoBlock(key, data));
    return layer;
}

std::vector<Layer> Group(std::vector<Layer> inside, const std::string& blend) {
    Layer end = LayerAt(Rect{}, {}, "</Layer group>");
    end.additionalInfo = {DividerBlock(3)};
    Layer folder = LayerAt(Rect{}, {}, "group");
    folder.additionalInfo = {DividerBlock(1, blend)};
    inside.insert(inside.begin(), end);
    inside.push_back(folder);
    return inside;
}

using Result = CompositeResult;

Result Composite(int32_t w, int32_t h, const std::vector<Layer>& layers) {
    Document d = Canvas(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    d.layers = layers;
    Result r = CompositeOf(d.Build());
    EXPECT_EQ(r.code, LAMIVEX_OK) << r.message;
    return r;
}

// The colour of one opaque pixel c after an adjustment layer over it.
Rgba Adjusted(const Rgba& c, const Layer& adjustment) {
    const Result r = Composite(1, 1, {SolidLayer(Rect{0, 0, 1, 1}, c), adjustment});
    return r.code == LAMIVEX_OK ? r.At(0) : Rgba{-1, -1, -1, -1};
}

Bytes Shorts(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values)
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(v)));
    return out;
}

Bytes Float32(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    Bytes out;
    Put32(out, bits);
    return out;
}

// Levels: the version, then the composite's record and the three channels' (five numbers each).
Bytes Levels(std::array<int, 5> master, std::array<int, 5> red = {0, 255, 0, 255, 100}) {
    Bytes out = Shorts({2});
    for (const auto& r :
         {master, red, std::array<int, 5>{0, 255, 0, 255, 100}, std::array<int, 5>{0, 255, 0, 255, 100}})
        PutBytes(out, Shorts({r[0], r[1], r[2], r[3], r[4]}));
    return out;
}

// Curves: not a map, version 1, the curves present (bit 0 the composite), each as (output, input) points.
Bytes Curves(uint32_t present, const std::vector<std::vector<std::array<int, 2>>>& curves) {
    Bytes out{0};
    PutBytes(out, Shorts({1}));
    Put32(out, present);
    for (const auto& points : curves) {
        PutBytes(out, Shorts({static_cast<int>(points.size())}));
        for (const auto& p : points)
            PutBytes(out, Shorts({p[1], p[0]}));  // stored as output, input
    }
    return out;
}

Bytes Exposure(float exposure, float offset, float gamma) {
    Bytes out = Shorts({1});
    PutBytes(out, Float32(exposure));
    PutBytes(out, Float32(offset));
    PutBytes(out, Float32(gamma));
    return out;
}

// Hue/Saturation: master hue, saturation, lightness, or colorize with (hue, saturation, lightness);
// the six colour ranges at Photoshop's defaults with no settings of their own, or one range's.
Bytes HueSaturation(std::array<int, 3> master, bool colorize = false, std::array<int, 3> colorization = {},
                    std::array<int, 7> range = {315, 345, 15, 45, 0, 0, 0}) {
    Bytes out = Shorts({2});
    out.push_back(colorize ? 1 : 0);
    out.push_back(0);
    PutBytes(out,
             Shorts({colorization[0], colorization[1], colorization[2], master[0], master[1], master[2]}));
    PutBytes(out, Shorts({range[0], range[1], range[2], range[3], range[4], range[5], range[6]}));
    for (int k = 1; k < 6; ++k)
        PutBytes(out, Shorts({15 + 60 * (k - 1), 45 + 60 * (k - 1), 75 + 60 * (k - 1), 105 + 60 * (k - 1), 0,
                              0, 0}));
    return out;
}

// Hue/Saturation with six ranges of its own (four hues, then hue, saturation, lightness), no master.
Bytes HueSaturationRanges(const std::array<std::array<int, 7>, 6>& ranges) {
    Bytes out = Shorts({2, 0, 0, 0, 0, 0, 0, 0});
    for (const auto& r : ranges)
        PutBytes(out, Shorts({r[0], r[1], r[2], r[3], r[4], r[5], r[6]}));
    return out;
}

// The ranges of layers of pt18 huesaturation_saturation_rgb (saturation only): overlapping increases
// (+15 and +73 over the reds), an increase and a decrease on the same hues (+89 and -92), a full
// decrease beside an increase on a wide ramp (-100 and +49 over the greens).
const std::array<std::array<int, 7>, 6> kTwoIncreases = {{{205, 245, 258, 309, 0, -100, 0},
                                                          {214, 237, 248, 273, 0, -18, 0},
                                                          {315, 345, 16, 46, 0, 15, 0},
                                                          {326, 347, 42, 65, 0, 73, 0},
                                                          {246, 277, 324, 336, 0, 0, 0},
                                                          {214, 245, 275, 305, 0, 0, 0}}};
const std::array<std::array<int, 7>, 6> kUpAndDown = {{{103, 111, 157, 165, 0, 65, 0},
                                                       {331, 338, 25, 32, 0, -87, 0},
                                                       {330, 359, 29, 57, 0, -100, 0},
                                                       {188, 195, 286, 294, 0, 89, 0},
                                                       {188, 195, 286, 294, 0, -92, 0},
                                                       {73, 81, 166, 178, 0, -53, 0}}};
const std::array<std::array<int, 7>, 6> kDownBesideUp = {{{121, 129, 175, 183, 0, -100, 0},
                                                          {218, 226, 293, 352, 0, 43, 0},
                                                          {199, 359, 29, 170, 0, -100, 0},
                                                          {188, 195, 286, 294, 0, 0, 0},
                                                          {188, 195, 286, 294, 0, -36, 0},
                                                          {318, 76, 106, 262, 0, 49, 0}}};

// Channel Mixer: version, monochrome, then red, green and blue outputs (red, green, blue, black %,
// constant).
Bytes Mixer(bool monochrome, std::array<std::array<int, 4>, 3> rows) {
    Bytes out = Shorts({1, monochrome ? 1 : 0});
    for (const auto& r : rows)
        PutBytes(out, Shorts({r[0], r[1], r[2], 0, r[3]}));
    return out;
}

// Brightness/contrast as Photoshop writes it: the current settings in a descriptor (CgEd) beside the
// legacy block (brit: brightness, contrast, mean, Lab), which the descriptor's settings overrule.
// Black & White: the six weights (reds, yellows, greens, cyans, blues, magentas), a tint when given.
Bytes BlackWhite(std::array<int, 6> weights, const Rgba* tint = nullptr) {
    Desc d("null");
    const char* keys[6] = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};
    for (size_t i = 0; i < 6; ++i)
        d.Long(keys[i], weights[i]);
    d.Bool("useTint", tint != nullptr);
    if (tint != nullptr) d.Object("tintColor", Rgb((*tint)[0], (*tint)[1], (*tint)[2]));
    return d.Versioned();
}

// A gradient map of RGB stops (location 0..4096, red, green, blue 0..255), opaque, version 3 with
// the interpolation's key.
Bytes GradientMap(std::vector<std::array<int, 4>> stops, bool reverse = false, int smoothness = 0,
                  const char* method = "Gcls") {
    Bytes out = Shorts({3});
    out.push_back(reverse ? 1 : 0);
    out.push_back(0);
    out.insert(out.end(), method, method + 4);
    Put32(out, 1);  // the name: one UTF-16 unit
    Put16(out, 'g');
    Put16(out, static_cast<uint16_t>(stops.size()));
    for (const auto& s : stops) {
        Put32(out, static_cast<uint32_t>(s[0]));
        Put32(out, 50);
        const Bytes color = Shorts({0, s[1] * 257, s[2] * 257, s[3] * 257, 0, 0});
        out.insert(out.end(), color.begin(), color.end());
    }
    Put16(out, 2);
    for (uint32_t location : {0u, 4096u}) {
        Put32(out, location);
        Put32(out, 50);
        Put16(out, 255);
    }
    const Bytes rest =
        Shorts({2, smoothness, 32, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, -32768, -32768, -32768, -32768, 0});
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

const Rgba kTint{225, 211, 179, 255};

// Color Lookup: a version, then the versioned descriptor.
Bytes ColorLookup(const Desc& d) {
    Bytes out = Shorts({1});
    const Bytes body = d.Versioned();
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Layer BrightnessContrast(int brightness, int contrast, bool legacy) {
    Layer layer = Adjustment("brit", Shorts({brightness, contrast, 127, 0}));
    layer.additionalInfo.push_back(InfoBlock("CgEd", Desc("null")
                                                         .Long("Vrsn", 1)
                                                         .Long("Brgh", brightness)
                                                         .Long("Cntr", contrast)
                                                         .Long("means", 127)
                                                         .Bool("Lab ", false)
                                                         .Bool("useLegacy", legacy)
                                                         .Bool("Auto", false)
                                                         .Versioned()));
    return layer;
}

}  // namespace

// What each adjustment makes of known colours.
TEST(Adjustments, EachOnKnownColours) {
    const struct {
        const char* name;
        Layer layer;
        Rgba in, out;
    } cases[] = {
        {"invert", Adjustment("nvrt", {}), {10, 200, 255, 255}, {245, 55, 0, 255}},
        // floor(floor(x n / 256) 255 / (n - 1)) with n = 4
        {"posterize 4", Adjustment("post", Shorts({4, 0})), {63, 64, 200, 255}, {0, 85, 255, 255}},
        {"posterize 2", Adjustment("post", Shorts({2, 0})), {127, 128, 0, 255}, {0, 255, 0, 255}},
        // luminosity 30 R + 59 G + 11 B rounded half down: 114.5 stays below 115 (a stored pixel)
        {"threshold at a tie", Adjustment("thrs", Shorts({115, 0})), {131, 109, 99, 255}, {0, 0, 0, 255}},
        {"threshold above", Adjustment("thrs", Shorts({115, 0})), {131, 110, 99, 255}, {255, 255, 255, 255}},
        // composite input 0..128 stretched: 100 -> round(100 x 255 / 128) = 199; red's own record first
        // (100 -> 50 on an output of 0..127), the composite's after it (50 -> 100)
        {"levels",
         Adjustment("levl", Levels({0, 128, 0, 255, 100}, {0, 255, 0, 127, 100})),
         {100, 100, 255, 255},
         {100, 199, 255, 255}},
        // a gamma of 2.12 starts no steeper than 3.8 from black (1 -> 4 and 10 -> 38, not 19 and 55)
        {"levels strong gamma",
         Adjustment("levl", Levels({0, 255, 0, 255, 212})),
         {1, 10, 200, 255},
         {4, 38, 227, 255}},
        // a straight composite curve through (0, 0) and (200, 255), rounded half to even
        {"curves straight",
         Adjustment("curv", Curves(1, {{{0, 0}, {200, 255}}})),
         {60, 100, 255, 255},
         {76, 128, 255, 255}},
        // the blue curve (bit 3) alone
        {"curves blue",
         Adjustment("curv", Curves(8, {{{0, 255}, {255, 0}}})),
         {10, 20, 30, 255},
         {10, 20, 225, 255}},
        // one stop up in linear light of gamma 2.2: x 2^(1 / 2.2)
        {"exposure +1", Adjustment("expA", Exposure(1, 0, 1)), {100, 0, 200, 255}, {137, 0, 255, 255}},
        {"exposure gamma", Adjustment("expA", Exposure(0, 0, 2)), {64, 255, 0, 255}, {128, 255, 0, 255}},
        // hue turned in HSL (measured exact on pt18 clip-adjustment: red + 124 is (0, 255, 17))
        {"hue +124", Adjustment("hue2", HueSaturation({124, 0, 0})), {255, 0, 0, 255}, {0, 255, 17, 255}},
        {"hue -120", Adjustment("hue2", HueSaturation({-120, 0, 0})), {10, 200, 10, 255}, {200, 10, 10, 255}},
        {"desaturate",
         Adjustment("hue2", HueSaturation({0, -100, 0})),
         {255, 0, 0, 255},
         {128, 128, 128, 255}},
        // saturation up: s / (1 - S) in HSL (S in 256ths), at lightness 0.5 the spread about 128 doubles
        // at +50
        {"saturate", Adjustment("hue2", HueSaturation({0, 50, 0})), {160, 96, 128, 255}, {192, 64, 128, 255}},
        {"lighten", Adjustment("hue2", HueSaturation({0, 0, 50})), {0, 0, 0, 255}, {128, 128, 128, 255}},
        {"darken", Adjustment("hue2", HueSaturation({0, 0, -100})), {255, 20, 30, 255}, {0, 0, 0, 255}},
        // the reds range alone, +50 saturation: a red is saturated, a green is not touched
        {"reds range",
         Adjustment("hue2", HueSaturation({0, 0, 0}, false, {}, {315, 345, 15, 45, 0, 50, 0})),
         {160, 96, 96, 255},
         {192, 64, 64, 255}},
        {"reds range on green",
         Adjustment("hue2", HueSaturation({0, 0, 0}, false, {}, {315, 345, 15, 45, 0, 50, 0})),
         {96, 160, 96, 255},
         {96, 160, 96, 255}},
        // saturation down in proportion: half the spread about the lightness
        {"desaturate half",
         Adjustment("hue2", HueSaturation({0, -50, 0})),
         {200, 100, 0, 255},
         {150, 100, 50, 255}},
        // Photoshop's own pixels (pt18 huesaturation_saturation_rgb, ranges as stored there): the
        // factors of overlapping ranges add (1 + 0.18 + 2.66), saturation stops at 1, an increase and a
        // decrease on the same hues do not cancel, a full decrease leaves a partial increase its part
        {"ranges +15 and +73",
         Adjustment("hue2", HueSaturationRanges(kTwoIncreases)),
         {125, 86, 86, 255},
         {180, 31, 31, 255}},
        {"ranges at full saturation",
         Adjustment("hue2", HueSaturationRanges(kTwoIncreases)),
         {101, 14, 0, 255},
         {101, 14, 0, 255}},
        {"ranges +89 and -92",
         Adjustment("hue2", HueSaturationRanges(kUpAndDown)),
         {47, 62, 75, 255},
         {0, 65, 122, 255}},
        {"ranges -100 and +49",
         Adjustment("hue2", HueSaturationRanges(kDownBesideUp)),
         {0, 117, 17, 255},
         {11, 106, 25, 255}},
        // colorize as Photoshop drew it (pt18 huesaturation_colorize_rgb: hue -106, saturation 25,
        // lightness +46 at the pixel's whole lightness)
        {"colorize lighter",
         Adjustment("hue2", HueSaturation({0, 0, 0}, true, {-106, 25, 46})),
         {72, 55, 44, 255},
         {134, 122, 175, 255}},
        // colorize: the colour's hue and saturation at the pixel's lightness (max + min) / 2
        {"colorize",
         Adjustment("hue2", HueSaturation({0, 0, 0}, true, {0, 100, 0})),
         {200, 100, 0, 255},
         {200, 0, 0, 255}},
        {"colorize -180",
         Adjustment("hue2", HueSaturation({0, 0, 0}, true, {-180, 100, 0})),
         {0, 0, 0, 255},
         {0, 0, 0, 255}},
        {"channel mixer swap",
         Adjustment("mixr", Mixer(false, {{{0, 100, 0, 0}, {0, 0, 100, 0}, {100, 0, 0, 0}}})),
         {10, 20, 30, 255},
         {20, 30, 10, 255}},
        {"channel mixer constant",
         Adjustment("mixr", Mixer(false, {{{100, 0, 0, 50}, {0, 100, 0, -100}, {0, 0, 200, 0}}})),
         {10, 20, 30, 255},
         {138, 0, 60, 255}},
        {"channel mixer monochrome",
         Adjustment("mixr", Mixer(true, {{{30, 60, 10, 0}, {}, {}}})),
         {100, 200, 50, 255},
         {155, 155, 155, 255}},
        // Brightness/contrast's current form, fitted to Photoshop's merged images (within 14 levels): the
        // values here are Photoshop's own where the fit meets them (+14 on clipping-mask2; the others on
        // pt18 brightnesscontrast_grayscale's layers), black and white staying put.
        {"brightness +14", BrightnessContrast(14, 0, false), {204, 255, 0, 255}, {219, 255, 0, 255}},
        {"brightness +150 contrast -21",
         BrightnessContrast(150, -21, false),
         {200, 204, 255, 255},
         {253, 253, 255, 255}},
        {"brightness +23 contrast +70",
         BrightnessContrast(23, 70, false),
         {200, 0, 255, 255},
         {235, 0, 255, 255}},
        {"brightness -95 contrast -50",
         BrightnessContrast(-95, -50, false),
         {200, 10, 0, 255},
         {124, 7, 0, 255}},
        {"brightness -31 contrast +47",
         BrightnessContrast(-31, 47, false),
         {71, 10, 255, 255},
         {47, 5, 255, 255}},
        {"brightness/contrast at rest",
         BrightnessContrast(0, 0, false),
         {10, 128, 250, 255},
         {10, 128, 250, 255}},
        // The legacy form: the brightness added, the contrast a slope about 127.5 (2 at +50, 0.5 at -50)
        {"legacy brightness +20", BrightnessContrast(20, 0, true), {100, 240, 0, 255}, {120, 255, 20, 255}},
        {"legacy brightness -20",
         Adjustment("brit", Shorts({-20, 0, 127, 0})),
         {100, 10, 255, 255},
         {80, 0, 235, 255}},
        {"legacy contrast +50", BrightnessContrast(0, 50, true), {100, 200, 128, 255}, {73, 255, 129, 255}},
        {"legacy contrast -50", BrightnessContrast(0, -50, true), {100, 200, 0, 255}, {114, 164, 64, 255}},
        // no shifts and luminosity kept: nothing changes
        {"colour balance at rest", Adjustment("blnc", Bytes(19, 0)), {10, 200, 30, 255}, {10, 200, 30, 255}},
        // Black & White: the smallest channel, max - mid by the primary's weight, mid - min by the
        // secondary's of the two largest channels (Photoshop's defaults 40, 60, 40, 60, 20, 80)
        {"black & white on red",
         Adjustment("blwh", BlackWhite({40, 60, 40, 60, 20, 80})),
         {255, 0, 0, 255},
         {102, 102, 102, 255}},
        {"black & white on yellow",
         Adjustment("blwh", BlackWhite({40, 60, 40, 60, 20, 80})),
         {255, 255, 0, 255},
         {153, 153, 153, 255}},
        {"black & white on orange",
         Adjustment("blwh", BlackWhite({40, 60, 40, 60, 20, 80})),
         {200, 100, 50, 255},
         {120, 120, 120, 255}},
        {"black & white on white",
         Adjustment("blwh", BlackWhite({-200, 300, 0, 0, 0, 0})),
         {255, 255, 255, 255},
         {255, 255, 255, 255}},
        // tinted: the tint colour moved to the grey's luminosity (212 -> 128)
        {"black & white tinted",
         Adjustment("blwh", BlackWhite({0, 0, 0, 0, 0, 0}, &kTint)),
         {128, 128, 128, 255},
         {141, 127, 95, 255}},
        // Gradient map: the luminosity (100 here) along the gradient, red to white
        {"gradient map",
         Adjustment("grdm", GradientMap({{0, 255, 0, 0}, {4096, 255, 255, 255}})),
         {100, 100, 100, 255},
         {255, 100, 100, 255}},
        {"gradient map reversed",
         Adjustment("grdm", GradientMap({{0, 255, 0, 0}, {4096, 255, 255, 255}}, true)),
         {100, 100, 100, 255},
         {255, 155, 155, 255}},
        {"gradient map of a colour",
         Adjustment("grdm", GradientMap({{0, 0, 0, 0}, {4096, 0, 0, 255}})),
         {255, 0, 0, 255},
         {0, 0, 76, 255}},
        // Vibrance: nothing at rest; saturation -100 is the luminosity; vibrance saturates the least
        // saturated most: (150, 100, 100) about 115 by 1 + 0.5 (1 - 50 / 255)
        {"vibrance at rest",
         Adjustment("vibA", Desc("null").Versioned()),
         {10, 200, 30, 255},
         {10, 200, 30, 255}},
        {"vibrance saturation -100",
         Adjustment("vibA", Desc("null").Long("Strt", -100).Versioned()),
         {10, 200, 30, 255},
         {124, 124, 124, 255}},
        {"vibrance +50",
         Adjustment("vibA", Desc("null").Long("vibrance", 50).Versioned()),
         {150, 100, 100, 255},
         {164, 94, 94, 255}},
        // no table chosen: nothing changes
        {"color lookup without a table",
         Adjustment("clrL", ColorLookup(Desc("null"))),
         {10, 200, 30, 255},
         {10, 200, 30, 255}},
        {"selective colour at rest",
         Adjustment("selc", Shorts({1, 0, 0, 0, 0, 0})),
         {10, 200, 30, 255},
         {10, 200, 30, 255}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Adjusted(c.in, c.layer), c.out) << c.name;
}

// Mask, opacity, fill and blend mode: the adjusted colour blended over the colour beneath.
TEST(Adjustments, MaskOpacityAndMode) {
    const Rgba grey{100, 100, 100, 255};
    Layer half = Adjustment("nvrt", {});
    half.opacity = 128;  // 100 + (155 - 100) x 128 / 255 = 127.6
    EXPECT_EQ(Adjusted(grey, half), (Rgba{128, 128, 128, 255}));

    Layer fill = Adjustment("nvrt", {});
    fill.additionalInfo.push_back(InfoBlock("iOpa", {128, 0, 0, 0}));
    EXPECT_EQ(Adjusted(grey, fill), (Rgba{128, 128, 128, 255}));

    Layer multiply = Adjustment("nvrt", {});
    multiply.blendKey = "mul ";  // 100 x 155 / 255
    EXPECT_EQ(Adjusted(grey, multiply), (Rgba{61, 61, 61, 255}));

    // A mask over the left column of two: the right column keeps its colour, outside the mask's
    // rectangle the default colour 0 hides the adjustment.
    const Bytes mask{255, 255};
    const Result r = Composite(
        2, 2, {SolidLayer(Rect{0, 0, 2, 2}, grey), Adjustment("nvrt", {}, &mask, Rect{0, 0, 1, 2})});
    EXPECT_EQ(r.At(0), (Rgba{155, 155, 155, 255}));
    EXPECT_EQ(r.At(1), grey);
    EXPECT_EQ(r.At(2), (Rgba{155, 155, 155, 255}));
    EXPECT_EQ(r.At(3), grey);
    // With default colour 255 the mask hides nothing beyond its rectangle.
    const Bytes hidden{0, 0};
    const Result all = Composite(
        2, 1, {SolidLayer(Rect{0, 0, 2, 1}, grey), Adjustment("nvrt", {}, &hidden, Rect{0, 0, 1, 1}, 255)});
    EXPECT_EQ(all.At(0), grey);
    EXPECT_EQ(all.At(1), (Rgba{155, 155, 155, 255}));
}

// An adjustment changes colour, never coverage: transparency stays, partial alpha keeps its value.
TEST(Adjustments, CoverageStays) {
    const Result r =
        Composite(3, 1, {SolidLayer(Rect{1, 0, 2, 1}, {100, 50, 0, 128}), Adjustment("nvrt", {})});
    EXPECT_EQ(r.At(0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(r.At(1), (Rgba{155, 205, 255, 128}));
    EXPECT_EQ(r.At(2), (Rgba{0, 0, 0, 0}));
}

// Where an adjustment acts: clipped to a layer, only inside the layer; in an isolated group, only on
// the group's own layers; in a pass-through group, on everything beneath.
TEST(Adjustments, WhereItActs) {
    const Rgba grey{100, 100, 100, 255};
    Layer clipped = Adjustment("nvrt", {});
    clipped.clipping = 1;
    const Result clip = Composite(
        2, 1, {SolidLayer(Rect{0, 0, 2, 1}, grey), SolidLayer(Rect{1, 0, 2, 1}, {10, 20, 30, 255}), clipped});
    EXPECT_EQ(clip.At(0), grey);
    EXPECT_EQ(clip.At(1), (Rgba{245, 235, 225, 255}));

    const std::vector<Layer> inside = {SolidLayer(Rect{1, 0, 2, 1}, {10, 20, 30, 255}),
                                       Adjustment("nvrt", {})};
    std::vector<Layer> isolated = {SolidLayer(Rect{0, 0, 2, 1}, grey)};
    for (const Layer& l : Group(inside, "norm"))
        isolated.push_back(l);
    const Result iso = Composite(2, 1, isolated);
    EXPECT_EQ(iso.At(0), grey);
    EXPECT_EQ(iso.At(1), (Rgba{245, 235, 225, 255}));

    std::vector<Layer> through = {SolidLayer(Rect{0, 0, 2, 1}, grey)};
    for (const Layer& l : Group(inside, "pass"))
        through.push_back(l);
    const Result pass = Composite(2, 1, through);
    EXPECT_EQ(pass.At(0), (Rgba{155, 155, 155, 255}));
    EXPECT_EQ(pass.At(1), (Rgba{245, 235, 225, 255}));
}

// A layer clipped to an adjustment layer is confined to the adjustment's mask; an adjustment clipped to
// one applies through both masks.
TEST(Adjustments, ClippedToAnAdjustment) {
    const Bytes left{255};
    Layer base = Adjustment("nvrt", {}, &left, Rect{0, 0, 1, 1});
    Layer again = Adjustment("nvrt", {});
    again.clipping = 1;
    Layer pixels = SolidLayer(Rect{0, 0, 2, 1}, {10, 20, 30, 255});
    pixels.clipping = 1;
    const Result r =
        Composite(2, 1, {SolidLayer(Rect{0, 0, 2, 1}, {100, 100, 100, 255}), base, again, pixels});
    EXPECT_EQ(r.At(0), (Rgba{10, 20, 30, 255}));     // inverted twice, then the clipped pixels
    EXPECT_EQ(r.At(1), (Rgba{100, 100, 100, 255}));  // outside the base's mask: nothing
}

// A drawn adjustment leaves the report exact; one that cannot be drawn is named.
TEST(Adjustments, Report) {
    const Result drawn =
        Composite(1, 1, {SolidLayer(Rect{0, 0, 1, 1}, {1, 2, 3, 255}), Adjustment("post", Shorts({4, 0}))});
    EXPECT_EQ(drawn.report.adjustments, 0);
    EXPECT_STREQ(drawn.report.summary, "exact: the file holds everything that was drawn");

    const Result damaged =
        Composite(1, 1, {SolidLayer(Rect{0, 0, 1, 1}, {1, 2, 3, 255}), Adjustment("post", {4})});
    EXPECT_EQ(damaged.report.adjustments, 1);
    EXPECT_EQ(damaged.At(0), (Rgba{1, 2, 3, 255}));  // not applied

    // Hue/saturation is exact for hue and lightness; its saturation and colorize are measured to within
    // a few levels of Photoshop, and the report says so, naming which.
    const struct {
        const char* name;
        Bytes block;
        const char* summary;
    } hueCases[] = {
        {"hue and lightness", HueSaturation({124, 0, -30}),
         "exact: the file holds everything that was drawn"},
        {"master saturation", HueSaturation({0, -40, 0}),
         "approximate: 1 adjustment layer is not applied exactly (layer 1 \"adjustment\": a hue/saturation "
         "adjustment's "
         "saturation is applied to within a few levels)"},
        {"a range's saturation", HueSaturation({0, 0, 0}, false, {}, {315, 345, 15, 45, 0, 50, 0}),
         "approximate: 1 adjustment layer is not applied exactly (layer 1 \"adjustment\": a hue/saturation "
         "adjustment's "
         "saturation is applied to within a few levels)"},
        {"colorize", HueSaturation({0, 0, 0}, true, {30, 50, 0}),
         "approximate: 1 adjustment layer is not applied exactly (layer 1 \"adjustment\": a hue/saturation "
         "adjustment's "
         "colorize is applied to within a few levels)"},
    };
    // Levels: a gamma up to 1.5 is exact as measured, a stronger one is not yet near black.
    const Result mild = Composite(
        1, 1,
        {SolidLayer(Rect{0, 0, 1, 1}, {1, 2, 3, 255}), Adjustment("levl", Levels({0, 255, 0, 255, 138}))});
    EXPECT_STREQ(mild.report.summary, "exact: the file holds everything that was drawn");
    const Result strong = Composite(
        1, 1,
        {SolidLayer(Rect{0, 0, 1, 1}, {1, 2, 3, 255}), Adjustment("levl", Levels({0, 255, 0, 255, 212}))});
    EXPECT_STREQ(strong.report.summary,
                 "approximate: 1 adjustment layer is not applied exactly (layer 1 \"adjustment\": a levels "
                 "gamma above 1.5 is applied to within 2 levels near black)");
    for (const auto& c : hueCases) {
        const Result r =
            Composite(1, 1, {SolidLayer(Rect{0, 0, 1, 1}, {1, 2, 3, 255}), Adjustment("hue2", c.block)});
        EXPECT_STREQ(r.report.summary, c.summary) << c.name;
    }
    // Brightness/contrast is drawn in both forms, neither as Photoshop's exactly: the report says how far.
    const struct {
        const char* name;
        Layer layer;
        const char* summary;
    } brightnessCases[] = {
        {"current", BrightnessContrast(30, 20, false),
         "approximate: 1 adjustment layer is not applied exactly (layer 1 \"adjustment\": a "
         "brightness/contrast "
         "adjustment is applied to within about 14 levels)"},
        {"legacy", BrightnessContrast(30, 20, true),
         "approximate: 1 adjustment layer is not applied exactly (layer 1 \"adjustment\": a legacy "
         "brightness/contrast adjustment is applied as the legacy form is described, not measured against "
         "Photoshop)"},
    };
    for (const auto& c : brightnessCases) {
        const Result r = Composite(1, 1, {SolidLayer(Rect{0, 0, 1, 1}, {1, 2, 3, 255}), c.layer});
        EXPECT_EQ(r.report.adjustments, 1) << c.name;
        EXPECT_STREQ(r.report.summary, c.summary) << c.name;
    }
    // Black & white, gradient maps and vibrance are drawn as worked out, with nothing of Photoshop's to
    // measure them against yet: the report says so. A vibrance of 0 and a colour lookup without a table
    // change nothing, which is exact.
    const struct {
        const char* name;
        Layer layer;
        const char* summary;
    } unmeasuredCases[] = {
        {"black & white", Adjustment("blwh", BlackWhite({40, 60, 40, 60, 20, 80})),
         "approximate: 1 adjustment layer is not applied exactly (layer 1 \"adjustment\": a black & white "
         "adjustment is applied as worked out, not measured against Photoshop)"},
        {"gradient map", Adjustment("grdm", GradientMap({{0, 0, 0, 0}, {4096, 255, 255, 255}})),
         "approximate: 1 adjustment layer is not applied exactly (layer 1 \"adjustment\": a gradient map is "
         "applied as worked out, not measured against Photoshop)"},
        {"vibrance", Adjustment("vibA", Desc("null").Long("vibrance", 20).Versioned()),
         "approximate: 1 adjustment layer is not applied exactly (layer 1 \"adjustment\": a vibrance "
         "adjustment is applied as worked out, not measured against Photoshop)"},
        {"vibrance at rest", Adjustment("vibA", Desc("null").Versioned()),
         "exact: the file holds everything that was drawn"},
        {"color lookup without a table", Adjustment("clrL", ColorLookup(Desc("null"))),
         "exact: the file holds everything that was drawn"},
    };
    for (const auto& c : unmeasuredCases) {
        const Result r = Composite(1, 1, {SolidLayer(Rect{0, 0, 1, 1}, {1, 2, 3, 255}), c.layer});
        EXPECT_EQ(r.report.adjustments, std::string(c.summary).rfind("exact", 0) == 0 ? 0 : 1) << c.name;
        EXPECT_STREQ(r.report.summary, c.summary) << c.name;
    }
}

// Damaged or extreme settings are refused (not applied, named in the report) or clamped to what
// Photoshop allows; none crashes or reads past its block.
TEST(Adjustments, DamagedBlocks) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    Bytes manyPoints{0};
    PutBytes(manyPoints, Shorts({1}));
    Put32(manyPoints, 1);
    PutBytes(manyPoints, Shorts({-1, 0, 0}));  // 65535 points claimed, one stored
    Bytes longName = Shorts({3, 0});
    PutBytes(longName, {'G', 'c', 'l', 's'});
    Put32(longName, 0xFFFFFFFFu);
    const auto Cut = [](Bytes b, size_t n) {
        b.resize(n);
        return b;
    };
    const struct {
        const char* name;
        Layer layer;
        bool applied;
        Rgba out;  // for those applied
    } cases[] = {
        {"levels cut short", Adjustment("levl", Shorts({2, 0, 255})), false, {}},
        {"gradient map cut short",
         Adjustment("grdm", Cut(GradientMap({{0, 0, 0, 0}, {4096, 9, 9, 9}}), 40)),
         false,
         {}},
        {"gradient map whose name runs past its block", Adjustment("grdm", longName), false, {}},
        {"gradient map without stops", Adjustment("grdm", GradientMap({})), false, {}},
        {"gradient map of version 2", Adjustment("grdm", Shorts({2, 0, 0, 0, 0, 0})), false, {}},
        {"black & white weights not numbers",
         Adjustment("blwh", Desc("null").Double("Rd  ", nan).Double("Yllw", inf).Versioned()),
         true,
         {100, 100, 100, 255}},
        {"black & white tint without a colour",
         Adjustment("blwh", Desc("null").Bool("useTint", true).Versioned()),
         false,
         {}},
        {"vibrance out of range",
         Adjustment("vibA", Desc("null").Long("Strt", -30000).Versioned()),
         true,
         {100, 100, 100, 255}},
        {"color lookup with a table of its own",
         Adjustment("clrL", ColorLookup(Desc("null").Text("LUT3DFileName", u"film.cube"))),
         false,
         {}},
        {"levels out of range", Adjustment("levl", Levels({-50, 999, -3, 300, 0})), true, {0, 0, 0, 255}},
        {"levels inverted range", Adjustment("levl", Levels({200, 100, 0, 255, 100})), true, {0, 0, 0, 255}},
        {"curves without points", Adjustment("curv", Curves(1, {{}})), true, {100, 100, 100, 255}},
        {"curves with one point", Adjustment("curv", Curves(1, {{{5, 200}}})), true, {100, 100, 100, 255}},
        {"curves claiming 65535 points", Adjustment("curv", manyPoints), false, {}},
        {"curves repeating an input",
         Adjustment("curv", Curves(1, {{{0, 0}, {0, 255}, {255, 255}}})),
         true,
         {100, 100, 100, 255}},
        {"exposure not a number", Adjustment("expA", Exposure(nan, 0, 1)), false, {}},
        {"exposure infinite", Adjustment("expA", Exposure(0, 0, inf)), false, {}},
        {"exposure huge", Adjustment("expA", Exposure(1e30f, 0, 1)), true, {255, 255, 255, 255}},
        {"exposure zero gamma", Adjustment("expA", Exposure(0, 0, 0)), true, {0, 0, 0, 255}},
        {"posterize 0 levels", Adjustment("post", Shorts({0, 0})), true, {0, 0, 0, 255}},
        {"posterize 65535 levels", Adjustment("post", Shorts({-1, 0})), true, {99, 99, 99, 255}},
        {"threshold 0", Adjustment("thrs", Shorts({0, 0})), true, {255, 255, 255, 255}},
        {"hue/saturation cut short", Adjustment("hue2", Shorts({2, 0, 0, 0})), false, {}},
        {"hue/saturation out of range",
         Adjustment("hue2", HueSaturation({32767, -32768, 32767})),
         true,
         {255, 255, 255, 255}},
        {"hue/saturation ranges out of range",
         Adjustment("hue2", HueSaturation({0, 0, 0}, false, {}, {-32768, 32767, -1, 9999, 300, 300, 300})),
         true,
         {100, 100, 100, 255}},
        {"colour balance cut short", Adjustment("blnc", Shorts({1, 2})), false, {}},
        {"channel mixer cut short", Adjustment("mixr", Shorts({1, 0, 100})), false, {}},
        {"selective colour cut short", Adjustment("selc", Shorts({1, 0})), false, {}},
        {"brightness/contrast cut short", Adjustment("brit", Shorts({20})), false, {}},
        {"brightness/contrast descriptor damaged", Adjustment("CgEd", Shorts({0, 16, -1, -1})), false, {}},
        {"brightness/contrast descriptor without settings",
         Adjustment("CgEd", Desc("null").Long("Vrsn", 1).Versioned()),
         false,
         {}},
        {"brightness/contrast out of range",
         Adjustment("CgEd", Desc("null").Long("Brgh", 30000).Long("Cntr", -30000).Versioned()),
         true,
         {211, 211, 211, 255}},  // as +150 and -50, Photoshop's limits
        {"brightness/contrast not a number",
         Adjustment("CgEd", Desc("null").Double("Brgh", nan).Double("Cntr", inf).Versioned()),
         true,
         {100, 100, 100, 255}},  // read as 0 and 0: unchanged
        {"photo filter in an unknown colour space",
         Adjustment("phfl", Shorts({2, 5, 0, 0, 0, 0, 0, 50, 1})),
         false,
         {}},
    };
    for (const auto& c : cases) {
        const Result r = Composite(1, 1, {SolidLayer(Rect{0, 0, 1, 1}, {100, 100, 100, 255}), c.layer});
        // Applied ones may still count as drawn to within a few levels, never as not applied.
        EXPECT_EQ(std::string(r.report.summary).find("is not applied:") != std::string::npos, !c.applied)
            << c.name << ": " << r.report.summary;
        if (!c.applied) {
            EXPECT_EQ(r.report.adjustments, 1) << c.name;
        }
        EXPECT_EQ(r.At(0), c.applied ? c.out : (Rgba{100, 100, 100, 255})) << c.name;
    }
}
