// The compositor's kernels at every depth: at 8 bits and three channels they give the tuned RGBA
// kernels' bytes in every mode and path; at 16 bits and in float they agree with 8 bits where the
// values are 8-bit ones; greyscale and CMYK act per channel and on whole pixels as documented.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "composite/CompositeRows.h"
#include "composite/DepthRows.h"
#include "composite/PixelKernels.h"

using namespace composite;
using blend::Mode;

namespace {

uint32_t Next(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// A byte that is often 0 or 255, as alpha and colour are in real layers.
uint8_t Byte(uint32_t& state) {
    const uint32_t r = Next(state);
    return r % 5 == 0 ? 0 : r % 5 == 1 ? 255 : static_cast<uint8_t>(r >> 4);
}

// A straight RGBA backdrop of n pixels whose colour is 0 where its alpha is.
std::vector<uint8_t> Backdrop(uint32_t& state, int64_t n, int channels) {
    std::vector<uint8_t> px(static_cast<size_t>(n * (channels + 1)));
    for (int64_t i = 0; i < n; ++i) {
        uint8_t* p = px.data() + i * (channels + 1);
        p[channels] = Byte(state);
        for (int c = 0; c < channels; ++c)
            p[c] = p[channels] == 0 ? 0 : Byte(state);
    }
    return px;
}

constexpr Mode kModes[] = {Mode::kNormal,      Mode::kDissolve,   Mode::kDarken,      Mode::kMultiply,
                           Mode::kColorBurn,   Mode::kLinearBurn, Mode::kDarkerColor, Mode::kLighten,
                           Mode::kScreen,      Mode::kColorDodge, Mode::kLinearDodge, Mode::kLighterColor,
                           Mode::kOverlay,     Mode::kSoftLight,  Mode::kHardLight,   Mode::kVividLight,
                           Mode::kLinearLight, Mode::kPinLight,   Mode::kHardMix,     Mode::kDifference,
                           Mode::kExclusion,   Mode::kSubtract,   Mode::kDivide,      Mode::kHue,
                           Mode::kSaturation,  Mode::kColor,      Mode::kLuminosity};

}  // namespace

TEST(DepthRows, EightBitRgbGivesTheTunedKernelsBytes) {
    constexpr int64_t n = 3000;
    uint32_t state = 5;
    for (Mode mode : kModes)
        for (int setting = 0; setting < 4; ++setting) {
            const uint8_t opacity = setting == 1 ? 200 : 255, fill = setting >= 2 ? 77 : 255;
            const bool shapes = setting != 3;
            std::vector<uint8_t> planes[4];
            for (auto& p : planes)
                for (int64_t i = 0; i < n; ++i)
                    p.push_back(Byte(state));
            const SourceRow tuned{
                planes[0].data(), planes[1].data(), planes[2].data(), 1, planes[3].data(), 1};
            const Row<uint8_t> generic{
                {planes[0].data(), planes[1].data(), planes[2].data(), nullptr}, 1, planes[3].data(), 1};
            const Blending blending(mode, opacity, fill, shapes);
            const Blending& mix = blending;

            std::vector<uint8_t> a = Backdrop(state, n, 3), b = a;
            CompositeRow(a.data(), tuned, n, blending);
            DepthRows<blend::Depth8, 3>::Composite(b.data(), generic, n, mix);
            ASSERT_EQ(a, b) << static_cast<int>(mode) << " setting " << setting;

            // A surface as the source (step 4), clipping and a transparent backdrop.
            const std::vector<uint8_t> surface = Backdrop(state, n, 3);
            std::vector<uint8_t> c = Backdrop(state, n, 3), d = c, base(static_cast<size_t>(n));
            for (int64_t i = 0; i < n; ++i)
                base[static_cast<size_t>(i)] = std::max(c[static_cast<size_t>(i * 4 + 3)], Byte(state));
            const SourceRow tunedSurface = RgbaRow(surface.data());
            const Row<uint8_t> genericSurface{
                {surface.data(), surface.data() + 1, surface.data() + 2, nullptr}, 4, surface.data() + 3, 4};
            if (!blending.fillInside) {
                CompositeRow(c.data(), tunedSurface, n, blending);
                DepthRows<blend::Depth8, 3>::Composite(d.data(), genericSurface, n, mix);
                ASSERT_EQ(c, d) << static_cast<int>(mode);
                ClipRow(c.data(), base.data(), tuned, n, blending);
                DepthRows<blend::Depth8, 3>::Clip(d.data(), base.data(), generic, n, mix);
                ASSERT_EQ(c, d) << static_cast<int>(mode);
                BlankRow(c.data(), tuned, n, blending);
                DepthRows<blend::Depth8, 3>::Blank(d.data(), generic, n, mix);
                ASSERT_EQ(c, d) << static_cast<int>(mode);
            }
        }

    // Fades, with a mask row and with a constant, and the alpha scaling and the matte.
    std::vector<uint8_t> before = Backdrop(state, n, 3), after = Backdrop(state, n, 3),
                         k(static_cast<size_t>(n));
    for (auto& v : k)
        v = Byte(state);
    for (const uint8_t* mask :
         {static_cast<const uint8_t*>(k.data()), static_cast<const uint8_t*>(nullptr)}) {
        std::vector<uint8_t> a = after, b = after;
        FadeRow(a.data(), before.data(), mask, 99, n);
        DepthRows<blend::Depth8, 3>::Fade(b.data(), before.data(), mask, 99, n);
        ASSERT_EQ(a, b);
    }
    std::vector<uint8_t> a = after, b = after;
    ScaleAlphaRow(a.data(), k.data(), n);
    DepthRows<blend::Depth8, 3>::ScaleAlpha(b.data(), k.data(), n);
    ASSERT_EQ(a, b);
    const uint8_t white[3] = {255, 255, 255};
    FinishRow(a.data(), n, white, false);
    DepthRows<blend::Depth8, 3>::Matte(b.data(), n, white);
    ASSERT_EQ(a, b);
}

TEST(DepthRows, SixteenBitsAndFloatAgreeWithEightBitsOnEightBitValues) {
    // The same pixels at 16 bits (v x 257) and in float (v / 255): results within one 8-bit step of the
    // 8-bit results after rounding back, in every mode (the depths round in their own units).
    constexpr int64_t n = 2000;
    uint32_t state = 9;
    for (Mode mode : kModes) {
        std::vector<uint8_t> planes[4];
        for (auto& p : planes)
            for (int64_t i = 0; i < n; ++i)
                p.push_back(Byte(state));
        std::vector<uint16_t> wide[4];
        std::vector<float> light[4];
        for (int c = 0; c < 4; ++c)
            for (uint8_t v : planes[c]) {
                wide[c].push_back(static_cast<uint16_t>(v * 257));
                light[c].push_back(v / 255.0f);
            }
        const std::vector<uint8_t> backdrop = Backdrop(state, n, 3);
        std::vector<uint16_t> backdrop16;
        std::vector<float> backdropF;
        for (uint8_t v : backdrop) {
            backdrop16.push_back(static_cast<uint16_t>(v * 257));
            backdropF.push_back(v / 255.0f);
        }
        const Blending mix(mode, 180, 255, true);
        std::vector<uint8_t> a = backdrop;
        DepthRows<blend::Depth8, 3>::Composite(
            a.data(),
            Row<uint8_t>{
                {planes[0].data(), planes[1].data(), planes[2].data(), nullptr}, 1, planes[3].data(), 1},
            n, mix);
        DepthRows<blend::Depth16, 3>::Composite(
            backdrop16.data(),
            Row<uint16_t>{{wide[0].data(), wide[1].data(), wide[2].data(), nullptr}, 1, wide[3].data(), 1}, n,
            mix);
        DepthRows<blend::DepthFloat, 3>::Composite(
            backdropF.data(),
            Row<float>{{light[0].data(), light[1].data(), light[2].data(), nullptr}, 1, light[3].data(), 1},
            n, mix);
        int off16 = 0, offF = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            const int v16 = static_cast<int>(std::lround(backdrop16[i] / 257.0));
            const int vF = static_cast<int>(std::lround(backdropF[i] * 255.0f));
            off16 += std::abs(v16 - a[i]) > 1;
            offF += std::abs(vF - a[i]) > 1;
        }
        // The steep modes (dodges and burns near their poles, hard mix, darker and lighter colour on
        // ties) may jump where 8 bits round to a pole: allow a few pixels in a thousand.
        EXPECT_LE(off16, static_cast<int>(a.size()) / 200) << static_cast<int>(mode);
        EXPECT_LE(offF, static_cast<int>(a.size()) / 200) << static_cast<int>(mode);
    }
}

TEST(DepthRows, GreyAndCmykBlendPerChannelAndOnWholePixels) {
    // Greyscale: multiply per channel; hue keeps the backdrop, luminosity takes the source.
    const uint8_t grey[2] = {200, 255};
    const uint8_t src[2] = {100, 255};
    const Row<uint8_t> row{{src, nullptr, nullptr, nullptr}, 2, src + 1, 2};
    uint8_t p[2];
    const auto blended = [&](Mode mode) {
        std::copy(grey, grey + 2, p);
        DepthRows<blend::Depth8, 1>::Composite(p, row, 1, Blending(mode, 255, 255, true));
        return static_cast<int>(p[0]);
    };
    EXPECT_EQ(blended(Mode::kMultiply), 78);
    EXPECT_EQ(blended(Mode::kHue), 200);
    EXPECT_EQ(blended(Mode::kColor), 200);
    EXPECT_EQ(blended(Mode::kLuminosity), 100);
    EXPECT_EQ(blended(Mode::kDarkerColor), 100);
    EXPECT_EQ(blended(Mode::kLighterColor), 200);

    // CMYK, stored 255 no ink: multiply adds ink in every channel, black included; luminosity takes the
    // source's black; darker colour picks the pixel with more ink.
    const uint8_t backdrop[5] = {255, 128, 255, 200, 255};
    const uint8_t ink[5] = {128, 255, 255, 255, 255};
    const Row<uint8_t> cmyk{{ink, ink + 1, ink + 2, ink + 3}, 5, ink + 4, 5};
    uint8_t q[5];
    std::copy(backdrop, backdrop + 5, q);
    DepthRows<blend::Depth8, 4>::Composite(q, cmyk, 1, Blending(Mode::kMultiply, 255, 255, true));
    EXPECT_EQ(std::vector<uint8_t>(q, q + 5), (std::vector<uint8_t>{128, 128, 255, 200, 255}));
    std::copy(backdrop, backdrop + 5, q);
    DepthRows<blend::Depth8, 4>::Composite(q, cmyk, 1, Blending(Mode::kLuminosity, 255, 255, true));
    EXPECT_EQ(q[3], 255);
    std::copy(backdrop, backdrop + 5, q);
    DepthRows<blend::Depth8, 4>::Composite(q, cmyk, 1, Blending(Mode::kDarkerColor, 255, 255, true));
    EXPECT_EQ(std::vector<uint8_t>(q, q + 4), std::vector<uint8_t>(backdrop, backdrop + 4));
}

TEST(DepthRows, SixteenBitSoftLightTableIsTheRoundedW3cFunction) {
    for (int64_t b = 0; b <= 65535; b += 7) {
        const double x = b / 65535.0;
        const double d = x <= 0.25 ? ((16 * x - 12) * x + 4) * x : std::sqrt(x);
        ASSERT_EQ(blend::Depth16::SoftLightD(b), static_cast<int64_t>(std::floor(65535.0 * d + 0.5))) << b;
    }
}

TEST(PixelKernels, EachDocumentKindGetsItsSurfaceAndShapes) {
    const composite::PixelKernels& rgb8 = composite::PixelKernels::For(3, color::Depth::k8);
    EXPECT_TRUE(rgb8.tuned);
    EXPECT_EQ(rgb8.PixelBytes(), 4u);
    const composite::PixelKernels& cmyk16 = composite::PixelKernels::For(4, color::Depth::k16);
    EXPECT_FALSE(cmyk16.tuned);
    EXPECT_EQ(cmyk16.PixelBytes(), 10u);
    EXPECT_EQ(composite::PixelKernels::For(1, color::Depth::k32).PixelBytes(), 8u);
    EXPECT_EQ(composite::PixelKernels::For(1, color::Depth::k1).PixelBytes(), 2u);  // bitmap: as 8 bits

    // A CMYK surface as a source row: each channel's first sample, a pixel's samples apart.
    const uint16_t px[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const composite::AnyRow row = cmyk16.SurfaceRow(px);
    EXPECT_EQ(row.color[3], px + 3);
    EXPECT_EQ(row.shape, px + 4);
    EXPECT_EQ(row.colorStep, 5);

    // Masks widen exactly; shapes multiply and fade in the kind's own range.
    const uint8_t mask[3] = {0, 128, 255};
    uint16_t wide[3], product[3];
    cmyk16.fromMask(mask, wide, 3);
    EXPECT_EQ(std::vector<uint16_t>(wide, wide + 3), (std::vector<uint16_t>{0, 32896, 65535}));
    cmyk16.mulShapes(wide, wide, product, 3);
    EXPECT_EQ(product[1], 16513);  // 32896^2 / 65535 = 16512.5, rounded half away from zero
    cmyk16.scaleByOpacity(product, 0, 3);
    EXPECT_EQ(product[2], 0);
    uint16_t alpha[1];
    cmyk16.alphaOf(px + 5, alpha, 1);
    EXPECT_EQ(alpha[0], 10);
}
