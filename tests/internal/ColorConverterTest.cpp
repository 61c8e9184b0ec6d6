// The converters from native rows to RGBA: the simple modes exactly, the profiles through LittleCMS against
// LittleCMS in floating point (and no further from it than its own 8-bit transform), and the fallbacks.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "color/ColorLut.h"
#include "color/Converter.h"
#include "color/SrgbCurve.h"

using namespace color;

namespace {

// Planar rows of one type.
template <typename T>
struct Planes {
    std::vector<std::vector<T>> color;
    std::vector<T> alpha;

    Rows Get() const {
        Rows r;
        for (size_t c = 0; c < color.size(); ++c)
            r.color[c] = color[c].data();
        r.alpha = alpha.empty() ? nullptr : alpha.data();
        return r;
    }
    int64_t Size() const { return static_cast<int64_t>(color[0].size()); }
};

template <typename T>
std::vector<uint8_t> To8Bit(const Converter& c, const Planes<T>& p, Output out = Output::kRgba8) {
    std::vector<uint8_t> rgba(static_cast<size_t>(p.Size()) * 4);
    c.Convert(p.Get(), p.Size(), out, rgba.data());
    return rgba;
}

template <typename T>
std::vector<uint16_t> To16Bit(const Converter& c, const Planes<T>& p) {
    std::vector<uint16_t> rgba(static_cast<size_t>(p.Size()) * 4);
    c.Convert(p.Get(), p.Size(), Output::kRgba16, rgba.data());
    return rgba;
}

Source Of(Mode mode, Depth depth, int channels) {
    Source s;
    s.mode = mode;
    s.depth = depth;
    s.colorChannels = channels;
    return s;
}

std::vector<uint8_t> Saved(cmsHPROFILE p) {
    cmsUInt32Number size = 0;
    EXPECT_TRUE(cmsSaveProfileToMem(p, nullptr, &size));
    std::vector<uint8_t> bytes(size);
    EXPECT_TRUE(cmsSaveProfileToMem(p, bytes.data(), &size));
    cmsCloseProfile(p);
    return bytes;
}

// A CMYK printer profile: its A-to-B table a simple ink model that is neither linear nor separable (a
// profile of real paper is larger, not different in kind), and its inverse table a plain formula.
int InkModel(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
    const double r = (1 - 0.9 * c) * (1 - 0.1 * m) * (1 - 0.85 * k),
                 g = (1 - 0.85 * m) * (1 - 0.15 * c) * (1 - 0.9 * k),
                 b = (1 - 0.9 * y) * (1 - 0.2 * m) * (1 - 0.88 * k);
    // Lab in the v4 16-bit encoding: lightness from a weighted sum, a and b from differences.
    const double l = 100 * std::pow(0.3 * r + 0.55 * g + 0.15 * b, 0.8);
    out[0] = static_cast<cmsUInt16Number>(l / 100 * 65535);
    out[1] = static_cast<cmsUInt16Number>((std::clamp(40 * (r - g), -127.0, 127.0) + 128) * 257);
    out[2] = static_cast<cmsUInt16Number>((std::clamp(40 * (g - b), -127.0, 127.0) + 128) * 257);
    return 1;
}

int InverseModel(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
    const cmsUInt16Number l = in[0];
    out[0] = out[1] = out[2] = 0;
    out[3] = static_cast<cmsUInt16Number>(65535 - l);
    return 1;
}

std::vector<uint8_t> CmykProfile() {
    cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(p, 2.1);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsPipeline* a2b = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, 4, 3, nullptr);
    cmsStageSampleCLut16bit(clut, InkModel, nullptr, 0);
    cmsPipelineInsertStage(a2b, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(a2b, cmsAT_END, clut);
    cmsPipelineInsertStage(a2b, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(p, cmsSigAToB0Tag, a2b);
    cmsPipelineFree(a2b);
    cmsPipeline* b2a = cmsPipelineAlloc(nullptr, 3, 4);
    cmsStage* inverse = cmsStageAllocCLut16bit(nullptr, 9, 3, 4, nullptr);
    cmsStageSampleCLut16bit(inverse, InverseModel, nullptr, 0);
    cmsPipelineInsertStage(b2a, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsPipelineInsertStage(b2a, cmsAT_END, inverse);
    cmsPipelineInsertStage(b2a, cmsAT_END, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsWriteTag(p, cmsSigBToA0Tag, b2a);
    cmsPipelineFree(b2a);
    cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return Saved(p);
}

std::vector<uint8_t> AdobeRgbProfile(double gamma) {
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return Saved(p);
}

// LittleCMS's floating-point transform from profile (or Lab when empty) to sRGB, for comparison.
struct Exact {
    cmsHTRANSFORM t;
    Exact(const std::vector<uint8_t>& icc, cmsUInt32Number format) {
        cmsHPROFILE in = icc.empty()
                             ? cmsCreateLab4Profile(nullptr)
                             : cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
        cmsHPROFILE out = cmsCreate_sRGBProfile();
        t = cmsCreateTransform(in, format, out, TYPE_RGB_DBL, INTENT_RELATIVE_COLORIMETRIC,
                               cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
        cmsCloseProfile(in);
        cmsCloseProfile(out);
    }
    ~Exact() { cmsDeleteTransform(t); }
    std::array<int, 3> operator()(const double* in) const {
        double rgb[3];
        cmsDoTransform(t, in, rgb, 1);
        std::array<int, 3> v;
        for (int c = 0; c < 3; ++c)
            v[c] = static_cast<int>(std::lround(std::clamp(rgb[c], 0.0, 1.0) * 255));
        return v;
    }
};

// LittleCMS's own 8-bit transform (what most programs use): the bar a table of ours must clear.
std::vector<uint8_t> LittleCms8(const std::vector<uint8_t>& icc, cmsUInt32Number format,
                                const std::vector<uint8_t>& in, size_t n) {
    cmsHPROFILE p = icc.empty() ? cmsCreateLab4Profile(nullptr)
                                : cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM t = cmsCreateTransform(p, format, out, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                         cmsFLAGS_BLACKPOINTCOMPENSATION);
    std::vector<uint8_t> rgb(n * 3);
    cmsDoTransform(t, in.data(), rgb.data(), static_cast<cmsUInt32Number>(n));
    cmsDeleteTransform(t);
    cmsCloseProfile(p);
    cmsCloseProfile(out);
    return rgb;
}

uint32_t Random(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

}  // namespace

TEST(DepthChanges, RoundExactly) {
    for (uint32_t v = 0; v < 65536; ++v)
        ASSERT_EQ(To8(static_cast<uint16_t>(v)), static_cast<int>(std::floor(v * 255.0 / 65535 + 0.5))) << v;
    for (uint32_t v = 0; v < 256; ++v)
        ASSERT_EQ(To8(To16(static_cast<uint8_t>(v))), v);
}

TEST(SrgbCurve, EncodesWithTheRoundedCurveAndClamps) {
    const auto encode = [](double v, int levels) {
        const double e = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
        return static_cast<int>(std::floor(e * (levels - 1) + 0.5));
    };
    uint32_t state = 7;
    for (int i = 0; i < 200000; ++i) {
        // Even spread and the dark end, where the curve is steepest.
        const float v = i % 2 ? static_cast<float>(Random(state) % 1000000) / 1e6f
                              : static_cast<float>(Random(state) % 100000) / 1e7f;
        const int e8 = encode(v, 256), e16 = encode(v, 65536);
        // Exactly on a rounding boundary only the float's own rounding decides.
        ASSERT_NEAR(EncodeSrgb8(v), e8, 0) << v;
        ASSERT_NEAR(EncodeSrgb16(v), e16, 1) << v;
    }
    for (int k = 0; k < 256; ++k) {  // every code is reached, in order
        const double linear =
            k / 255.0 <= 0.04045 ? k / 255.0 / 12.92 : std::pow((k / 255.0 + 0.055) / 1.055, 2.4);
        EXPECT_EQ(EncodeSrgb8(static_cast<float>(linear)), k);
    }
    EXPECT_EQ(EncodeSrgb8(-1.0f), 0);
    EXPECT_EQ(EncodeSrgb8(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(EncodeSrgb8(7.5f), 255);
    EXPECT_EQ(EncodeSrgb16(std::numeric_limits<float>::infinity()), 65535);
    EXPECT_EQ(EncodeSrgb8(0.5f), 188);  // mid-grey light is brighter than half in sRGB
    EXPECT_EQ(Scale8(0.5f), 128);
    EXPECT_EQ(Scale16(-std::numeric_limits<float>::infinity()), 0);
}

TEST(Converter, GreyBitmapAndDuotoneAreReplicated) {
    Planes<uint8_t> grey{{{0, 77, 255}}, {10, 20, 255}};
    for (Mode mode : {Mode::kGrayscale, Mode::kDuotone}) {
        const Converter c(Of(mode, Depth::k8, 1), false);
        EXPECT_EQ(To8Bit(c, grey), (std::vector<uint8_t>{0, 0, 0, 10, 77, 77, 77, 20, 255, 255, 255, 255}));
        EXPECT_EQ(c.route(), Route::kStored);
        EXPECT_EQ(c.Caveat(), "");
    }
    Planes<uint16_t> grey16{{{0, 32896, 65535}}, {}};
    const Converter c16(Of(Mode::kGrayscale, Depth::k16, 1), false);
    EXPECT_EQ(To8Bit(c16, grey16),
              (std::vector<uint8_t>{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}));
    EXPECT_EQ(To16Bit(c16, grey16), (std::vector<uint16_t>{0, 0, 0, 65535, 32896, 32896, 32896, 65535, 65535,
                                                           65535, 65535, 65535}));

    // Bits one byte a pixel, as the decoders unpack them: 1 is black.
    Planes<uint8_t> bits{{{1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1}}, {}};
    const Converter bitmap(Of(Mode::kBitmap, Depth::k1, 1), false);
    std::vector<uint8_t> rgba(11 * 4);
    bitmap.Convert(bits.Get(), 11, Output::kRgba8, rgba.data());
    const int expected[11] = {0, 255, 0, 0, 255, 255, 255, 255, 255, 0, 0};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(rgba[i * 4], expected[i]) << i;
        EXPECT_EQ(rgba[i * 4 + 2], expected[i]) << i;
        EXPECT_EQ(rgba[i * 4 + 3], 255) << i;
    }
}

TEST(Converter, RgbIsAsStoredAtEveryDepthAndOrder) {
    Planes<uint8_t> rgb{{{1, 2}, {3, 4}, {5, 6}}, {7, 8}};
    const Converter c(Of(Mode::kRgb, Depth::k8, 3), false);
    EXPECT_EQ(To8Bit(c, rgb), (std::vector<uint8_t>{1, 3, 5, 7, 2, 4, 6, 8}));
    EXPECT_EQ(To8Bit(c, rgb, Output::kBgra8), (std::vector<uint8_t>{5, 3, 1, 7, 6, 4, 2, 8}));
    EXPECT_EQ(To16Bit(c, rgb), (std::vector<uint16_t>{257, 771, 1285, 1799, 514, 1028, 1542, 2056}));

    // An interleaved buffer (the compositor's canvas): each channel from its first sample, step 4.
    const uint8_t canvas[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    Rows r;
    r.color[0] = canvas, r.color[1] = canvas + 1, r.color[2] = canvas + 2, r.alpha = canvas + 3, r.step = 4;
    uint8_t out[8];
    c.Convert(r, 2, Output::kBgra8, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 8), (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));

    // 32 bits: linear light through the sRGB curve, alpha scaled without it, out of range clamped.
    Planes<float> light{{{0.0f, 0.5f, 2.0f}, {1.0f, -0.5f, 0.2f}, {std::nanf(""), 0.0031308f, 1.0f}},
                        {1.0f, 0.5f, 0.0f}};
    const Converter c32(Of(Mode::kRgb, Depth::k32, 3), false);
    EXPECT_EQ(To8Bit(c32, light), (std::vector<uint8_t>{0, 255, 0, 255, 188, 0, 10, 128, 255, 124, 255, 0}));
}

TEST(Converter, IndexedGoesThroughItsTableAndTransparentIndex) {
    std::vector<uint8_t> table(768, 0);
    for (int k = 0; k < 256; ++k) {
        table[static_cast<size_t>(k)] = static_cast<uint8_t>(k);              // red
        table[static_cast<size_t>(256 + k)] = static_cast<uint8_t>(255 - k);  // green
        table[static_cast<size_t>(512 + k)] = 9;                              // blue
    }
    Source s = Of(Mode::kIndexed, Depth::k8, 1);
    s.colorModeData = table.data();
    s.colorModeDataSize = table.size();
    s.transparentIndex = 3;
    const Converter c(s, false);
    table.assign(768, 0);  // read while made, not kept
    Planes<uint8_t> index{{{0, 3, 200}}, {}};
    EXPECT_EQ(To8Bit(c, index), (std::vector<uint8_t>{0, 255, 9, 255, 3, 252, 9, 0, 200, 55, 9, 255}));

    // A table cut short leaves the missing colours black.
    s.colorModeDataSize = 300;
    s.transparentIndex = -1;
    table.assign(768, 1);
    const Converter short_(s, false);
    EXPECT_EQ(To8Bit(short_, index), (std::vector<uint8_t>{1, 1, 0, 255, 1, 1, 0, 255, 1, 0, 0, 255}));
}

TEST(Converter, CmykWithoutProfileUsesTheInkFormulaAndSaysSo) {
    // Stored values: 255 no ink. White, full cyan, half black, and four inks at once.
    Planes<uint8_t> cmyk{{{255, 0, 255, 0}, {255, 255, 255, 0}, {255, 255, 255, 0}, {255, 255, 128, 0}}, {}};
    const Converter c(Of(Mode::kCmyk, Depth::k8, 4), false);
    EXPECT_EQ(c.route(), Route::kCmykFormula);
    EXPECT_NE(c.Caveat().find("without an embedded colour profile"), std::string::npos) << c.Caveat();
    EXPECT_EQ(To8Bit(c, cmyk),
              (std::vector<uint8_t>{255, 255, 255, 255, 0, 255, 255, 255, 128, 128, 128, 255, 0, 0, 0, 255}));

    const uint8_t junk[200] = {1, 2, 3};
    Source s = Of(Mode::kCmyk, Depth::k8, 4);
    s.iccProfile = junk;
    s.iccProfileSize = sizeof junk;
    const Converter damaged(s, false);
    EXPECT_EQ(damaged.route(), Route::kCmykFormula);
    EXPECT_NE(damaged.Caveat().find("cannot be read"), std::string::npos) << damaged.Caveat();

    // A profile of another colour space is not taken either.
    const std::vector<uint8_t> rgb = AdobeRgbProfile(2.2);
    s.iccProfile = rgb.data();
    s.iccProfileSize = rgb.size();
    const Converter other(s, false);
    EXPECT_EQ(other.route(), Route::kCmykFormula);
    EXPECT_NE(other.Caveat().find("for RGB, not CMYK"), std::string::npos) << other.Caveat();
}

TEST(Converter, CmykThroughItsProfileComesAsCloseAsLittleCmsOwnEightBits) {
    const std::vector<uint8_t> icc = CmykProfile();
    Source s = Of(Mode::kCmyk, Depth::k8, 4);
    s.iccProfile = icc.data();
    s.iccProfileSize = icc.size();
    const Converter c(s, false);
    ASSERT_EQ(c.route(), Route::kProfile) << c.Caveat();
    EXPECT_EQ(c.Caveat(), "");
    const Exact exact(icc, TYPE_CMYK_DBL);

    Planes<uint8_t> cmyk{{{}, {}, {}, {}}, {}};
    uint32_t state = 1;
    for (int i = 0; i < 20000; ++i)
        for (auto& plane : cmyk.color)
            plane.push_back(static_cast<uint8_t>(Random(state)));
    const std::vector<uint8_t> rgba = To8Bit(c, cmyk);
    Source s16 = s;
    s16.depth = Depth::k16;
    const Converter c16(s16, false);
    Planes<uint16_t> wide{{{}, {}, {}, {}}, {}};
    for (int k = 0; k < 4; ++k)
        for (uint8_t v : cmyk.color[static_cast<size_t>(k)])
            wide.color[static_cast<size_t>(k)].push_back(To16(v));
    const std::vector<uint8_t> rgba16 = To8Bit(c16, wide);
    std::vector<uint8_t> interleaved;
    for (size_t i = 0; i < cmyk.color[0].size(); ++i)
        for (size_t k = 0; k < 4; ++k)
            interleaved.push_back(cmyk.color[k][i]);
    const std::vector<uint8_t> theirs = LittleCms8(icc, TYPE_CMYK_8_REV, interleaved, 20000);
    int within1 = 0, theirsWithin1 = 0;
    for (size_t i = 0; i < cmyk.color[0].size(); ++i) {
        double ink[4];
        for (int k = 0; k < 4; ++k)
            ink[k] = 100.0 * (255 - cmyk.color[static_cast<size_t>(k)][i]) / 255;
        const auto e = exact(ink);
        for (size_t k = 0; k < 3; ++k) {
            within1 += std::abs(rgba[i * 4 + k] - e[k]) <= 1;
            theirsWithin1 += std::abs(theirs[i * 3 + k] - e[k]) <= 1;
            // 16-bit samples of the same values land on the same positions.
            ASSERT_EQ(rgba16[i * 4 + k], rgba[i * 4 + k]) << i;
        }
        ASSERT_EQ(rgba[i * 4 + 3], 255);
    }
    EXPECT_GE(within1, 0.9 * 3 * 20000);
    EXPECT_GE(within1, theirsWithin1);
}

TEST(Converter, LabNeedsNoProfileAndCentresSixteenBitsOn32768) {
    const Converter c(Of(Mode::kLab, Depth::k8, 3), false);
    EXPECT_EQ(c.route(), Route::kLab);
    Planes<uint8_t> lab{{{255, 0, 128}, {128, 128, 128}, {128, 128, 128}}, {}};
    const std::vector<uint8_t> rgba = To8Bit(c, lab);
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.begin() + 8),
              (std::vector<uint8_t>{255, 255, 255, 255, 0, 0, 0, 255}));
    EXPECT_NEAR(rgba[8], rgba[9], 1);  // neutral
    EXPECT_NEAR(rgba[10], rgba[9], 1);

    // 16 bits: white, the grey above, and a yellow (b = +50).
    const Converter c16(Of(Mode::kLab, Depth::k16, 3), false);
    Planes<uint16_t> lab16{
        {{65535, To16(128), 32768}, {32768, 32768, 32768}, {32768, 32768, 32768 + 50 * 256}}, {}};
    const std::vector<uint8_t> rgba16 = To8Bit(c16, lab16);
    EXPECT_EQ(std::vector<uint8_t>(rgba16.begin(), rgba16.begin() + 4),
              (std::vector<uint8_t>{255, 255, 255, 255}));
    EXPECT_EQ(std::vector<uint8_t>(rgba16.begin() + 4, rgba16.begin() + 8),
              std::vector<uint8_t>(rgba.begin() + 8, rgba.begin() + 12));
    EXPECT_GT(rgba16[8], rgba16[10] + 60);

    // Against LittleCMS in floating point, on the colours of sRGB (most of the Lab cube lies outside
    // every real gamut, where clipping bends the conversion between the table's points).
    const Exact exact({}, TYPE_Lab_DBL);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile(), labProfile = cmsCreateLab4Profile(nullptr);
    cmsHTRANSFORM toLab =
        cmsCreateTransform(srgb, TYPE_RGB_8, labProfile, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    Planes<uint8_t> many{{{}, {}, {}}, {}};
    uint32_t state = 3;
    for (int i = 0; i < 20000; ++i) {
        const uint8_t rgb[3] = {static_cast<uint8_t>(Random(state)), static_cast<uint8_t>(Random(state)),
                                static_cast<uint8_t>(Random(state))};
        cmsCIELab lab;
        cmsDoTransform(toLab, rgb, &lab, 1);
        many.color[0].push_back(static_cast<uint8_t>(std::lround(lab.L * 2.55)));
        many.color[1].push_back(static_cast<uint8_t>(std::lround(std::clamp(lab.a, -128.0, 127.0) + 128)));
        many.color[2].push_back(static_cast<uint8_t>(std::lround(std::clamp(lab.b, -128.0, 127.0) + 128)));
    }
    cmsDeleteTransform(toLab);
    cmsCloseProfile(srgb);
    cmsCloseProfile(labProfile);
    const std::vector<uint8_t> out = To8Bit(c, many);
    std::vector<uint8_t> interleaved;
    for (size_t i = 0; i < 20000; ++i)
        for (size_t k = 0; k < 3; ++k)
            interleaved.push_back(many.color[k][i]);
    const std::vector<uint8_t> theirs = LittleCms8({}, TYPE_Lab_8, interleaved, 20000);
    int within1 = 0, theirsWithin1 = 0;
    for (size_t i = 0; i < 20000; ++i) {
        const double in[3] = {many.color[0][i] * 100.0 / 255, many.color[1][i] - 128.0,
                              many.color[2][i] - 128.0};
        const auto e = exact(in);
        for (size_t k = 0; k < 3; ++k) {
            within1 += std::abs(out[i * 4 + k] - e[k]) <= 1;
            theirsWithin1 += std::abs(theirs[i * 3 + k] - e[k]) <= 1;
        }
    }
    EXPECT_GE(within1, 0.8 * 3 * 20000);
    EXPECT_GE(within1, theirsWithin1 * 0.995);
}

TEST(Converter, ManagedOutputTakesRgbGreyAndIndexedThroughTheirProfiles) {
    const std::vector<uint8_t> adobe = AdobeRgbProfile(2.2);
    Source s = Of(Mode::kRgb, Depth::k8, 3);
    s.iccProfile = adobe.data();
    s.iccProfileSize = adobe.size();
    Planes<uint8_t> rgb{{{0, 255, 30, 200}, {255, 0, 120, 200}, {0, 0, 250, 200}}, {}};
    const Converter asStored(s, false);
    EXPECT_EQ(asStored.route(), Route::kStored);
    EXPECT_EQ(To8Bit(asStored, rgb)[1], 255);
    const Converter managed(s, true);
    EXPECT_EQ(managed.route(), Route::kProfile);
    const std::vector<uint8_t> out = To8Bit(managed, rgb);
    const Exact exact(adobe, TYPE_RGB_DBL);
    for (size_t i = 0; i < 4; ++i) {
        const double in[3] = {rgb.color[0][i] / 255.0, rgb.color[1][i] / 255.0, rgb.color[2][i] / 255.0};
        const auto e = exact(in);
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(out[i * 4 + k], e[k], 1) << i << " " << k;
    }
    EXPECT_LT(out[4 + 1], 10);     // Adobe RGB's pure green lies outside sRGB: clipped there
    EXPECT_NEAR(out[12], 200, 1);  // a neutral stays neutral

    // A profile that is sRGB in all but name leaves the values exactly as stored.
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    const std::vector<uint8_t> same = Saved(srgb);
    s.iccProfile = same.data();
    s.iccProfileSize = same.size();
    const Converter identity(s, true);
    EXPECT_EQ(identity.route(), Route::kStored);
    EXPECT_EQ(To8Bit(identity, rgb), To8Bit(asStored, rgb));

    // Grey through a gamma 1.0 profile: linear grey, so mid grey comes out brighter.
    cmsToneCurve* straight = cmsBuildGamma(nullptr, 1.0);
    const std::vector<uint8_t> linearGrey = Saved(cmsCreateGrayProfile(cmsD50_xyY(), straight));
    cmsFreeToneCurve(straight);
    Source g = Of(Mode::kGrayscale, Depth::k8, 1);
    g.iccProfile = linearGrey.data();
    g.iccProfileSize = linearGrey.size();
    const Converter grey(g, true);
    EXPECT_EQ(grey.route(), Route::kProfile);
    Planes<uint8_t> mid{{{128, 0, 255}}, {}};
    const std::vector<uint8_t> greyOut = To8Bit(grey, mid);
    EXPECT_NEAR(greyOut[0], EncodeSrgb8(128 / 255.0f), 1);
    EXPECT_EQ(greyOut[4], 0);
    EXPECT_EQ(greyOut[8], 255);
    g.depth = Depth::k16;
    const Converter grey16(g, true);
    Planes<uint16_t> mid16{{{To16(128), 0, 65535}}, {}};
    EXPECT_EQ(To8Bit(grey16, mid16), greyOut);

    // An indexed document's colours are its profile's.
    std::vector<uint8_t> table(768, 0);
    table[1] = table[256 + 1] = table[512 + 1] = 128;
    Source ix = Of(Mode::kIndexed, Depth::k8, 1);
    ix.colorModeData = table.data();
    ix.colorModeDataSize = table.size();
    const std::vector<uint8_t> linearRgb = AdobeRgbProfile(1.0);
    ix.iccProfile = linearRgb.data();
    ix.iccProfileSize = linearRgb.size();
    const Converter indexed(ix, true);
    Planes<uint8_t> one{{{1}}, {}};
    EXPECT_NEAR(To8Bit(indexed, one)[0], EncodeSrgb8(128 / 255.0f), 1);

    // A managed conversion whose profile cannot be used says so and keeps the values.
    const uint8_t junk[64] = {};
    s.iccProfile = junk;
    s.iccProfileSize = sizeof junk;
    const Converter unusable(s, true);
    EXPECT_EQ(unusable.route(), Route::kStored);
    EXPECT_NE(unusable.Caveat().find("as stored"), std::string::npos);
    EXPECT_EQ(To8Bit(unusable, rgb), To8Bit(asStored, rgb));
}

TEST(Converter, ThirtyTwoBitRgbManagedGoesThroughTheProfilesLinearForm) {
    // Linear Adobe RGB: its pure red is more saturated than sRGB's, so green and blue clip to 0.
    const std::vector<uint8_t> adobe = AdobeRgbProfile(2.2);
    Source s = Of(Mode::kRgb, Depth::k32, 3);
    s.iccProfile = adobe.data();
    s.iccProfileSize = adobe.size();
    const Converter c(s, true);
    EXPECT_EQ(c.route(), Route::kProfile);
    Planes<float> px{{{0.5f, 0.2f}, {0.5f, 0.0f}, {0.5f, 0.0f}}, {}};
    const std::vector<uint8_t> out = To8Bit(c, px);
    EXPECT_NEAR(out[0], 188, 1);  // grey is grey whatever the primaries
    EXPECT_NEAR(out[1], 188, 1);
    EXPECT_GT(out[4], EncodeSrgb8(0.2f));
    EXPECT_EQ(out[5], 0);
}

TEST(Converter, MultichannelPrintsItsSpotChannelsAsInks) {
    // Display information: version 1, then a cyan spot ink at 100 %, an alpha channel, a magenta spot
    // ink at 40 %, each colour space, four components, opacity, kind.
    const uint8_t info[4 + 3 * 13] = {
        0, 0, 0, 1, 0, 0, 0,  0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0,    100,  2,    0,    0, 0xFF, 0xFF, 0,
        0, 0, 0, 0, 0, 0, 50, 1, 0,    2,    0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 40,   2};
    Source s = Of(Mode::kMultichannel, Depth::k8, 3);
    s.displayInfo = info;
    s.displayInfoSize = sizeof info;
    const Converter c(s, false);
    EXPECT_EQ(c.route(), Route::kInks);
    // No ink; full cyan; full magenta (at 40 %); the alpha channel alone prints nothing.
    Planes<uint8_t> px{{{255, 0, 255, 255}, {255, 255, 255, 0}, {255, 255, 0, 255}}, {}};
    EXPECT_EQ(To8Bit(c, px), (std::vector<uint8_t>{255, 255, 255, 255, 0, 255, 255, 255, 255, 153, 255, 255,
                                                   255, 255, 255, 255}));

    // Without spot channels the first channel shows as grey.
    const Converter plain(Of(Mode::kMultichannel, Depth::k8, 3), false);
    EXPECT_EQ(plain.route(), Route::kStored);
    EXPECT_EQ(To8Bit(plain, px)[4], 0);
    EXPECT_EQ(To8Bit(plain, px)[5], 0);
}

TEST(ColorLut, NodesAreExactAndCellsInterpolateBetweenThem) {
    // f(x, y, z) = (x, y, z) on a 5-point grid: interpolation of a linear map is exact everywhere.
    const ColorLut::Axis axes[3] = {};
    const ColorLut lut(3, 5, axes, [](const float* in, float* out, size_t n) {
        for (size_t i = 0; i < n * 3; ++i)
            out[i] = in[i];
    });
    EXPECT_TRUE(lut.Identity());
    const uint8_t xs[] = {0, 1, 63, 64, 127, 128, 200, 254, 255};
    for (uint8_t x : xs)
        for (uint8_t y : xs)
            for (uint8_t z : xs) {
                const uint8_t* in[3] = {&x, &y, &z};
                uint8_t out[4] = {};
                lut.Row8(in, 0, 1, out, false);
                ASSERT_EQ(out[0], x);
                ASSERT_EQ(out[1], y);
                ASSERT_EQ(out[2], z);
            }
}

TEST(ColorLut, TheFourInputPathGivesInterpolatesResultOnEveryPixel) {
    // A smooth, nonlinear map of four inputs, sampled on 17 points.
    const ColorLut::Axis axes[4] = {};
    const ColorLut lut(4, 17, axes, [](const float* in, float* out, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            const float* v = in + i * 4;
            out[i * 3] = v[0] * v[3];
            out[i * 3 + 1] = std::sqrt(v[1]) * (0.2f + 0.8f * v[3]);
            out[i * 3 + 2] = 0.5f * v[2] * v[2] + 0.5f * v[0] * v[1] * v[3];
        }
    });
    std::vector<uint8_t> planes[4];
    uint32_t state = 11;
    for (int i = 0; i < 100000; ++i)
        for (auto& p : planes)
            p.push_back(static_cast<uint8_t>(i % 7 == 0 && i > 0 ? p.back() : Random(state)));  // runs, too
    const uint8_t* in[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
    std::vector<uint8_t> rgba(100000 * 4, 77), bgra(100000 * 4, 77);
    lut.Row8(in, 1, 100000, rgba.data(), false);
    lut.Row8(in, 1, 100000, bgra.data(), true);
    for (size_t i = 0; i < 100000; ++i) {
        uint32_t position[4];
        for (int a = 0; a < 4; ++a)
            position[a] = static_cast<uint32_t>((2 * uint64_t{planes[a][i]} * 16 * 4096 + 255) / 510);
        int32_t v[3];
        lut.Interpolate(position, v);
        for (size_t c = 0; c < 3; ++c) {
            ASSERT_EQ(rgba[i * 4 + c], (v[c] + (1 << 18)) >> 19) << i;
            ASSERT_EQ(bgra[i * 4 + 2 - c], rgba[i * 4 + c]) << i;
        }
        ASSERT_EQ(rgba[i * 4 + 3], 77);  // alpha is the caller's
    }
}
