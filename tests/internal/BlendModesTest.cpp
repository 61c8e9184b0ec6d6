// The compositor's integer primitives: the fast forms equal the plain rounded division everywhere they
// are used, and the feather's blur keeps flat areas flat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "composite/BlendModes.h"
#include "composite/CompositeRows.h"
#include "composite/Feather.h"

using namespace blend;

TEST(BlendModes, FastDivisionsEqualTheRoundedQuotient) {
    for (int32_t a = 0; a < 256; ++a)
        for (int32_t b = 0; b < 256; ++b)
            ASSERT_EQ(Mul(a, b), RDiv(a * b, 255)) << a << " " << b;
    for (int32_t n = -255 * 255; n <= 255 * 255; ++n)
        ASSERT_EQ(Div255(n), RDiv(n, 255)) << n;
    for (int32_t d = 1; d < 256; ++d)
        for (int32_t n = -255 * 255; n <= 255 * 255; ++n)
            if (RDivAlpha(n, d) != RDiv(n, d)) FAIL() << n << " / " << d;
    EXPECT_EQ(RDiv(-5, 2), -3);  // half away from zero
    EXPECT_EQ(RDiv(5, 2), 3);
}

TEST(BlendModes, VectorDivisionEqualsTheRoundedQuotient) {
    std::vector<int32_t> n(2 * 255 * 255 + 1), d(n.size()), q(n.size());
    for (size_t i = 0; i < n.size(); ++i)
        n[i] = static_cast<int32_t>(i) - 255 * 255;
    for (int32_t divisor = 1; divisor < 256; ++divisor) {
        std::fill(d.begin(), d.end(), divisor);
        composite::RDivRow(n.data(), d.data(), q.data(), static_cast<int64_t>(n.size()));
        for (size_t i = 0; i < n.size(); ++i)
            if (q[i] != RDiv(n[i], divisor)) FAIL() << n[i] << " / " << divisor << " gave " << q[i];
    }
}

TEST(BlendModes, SoftLightTableIsTheRoundedW3cFunction) {
    for (int b = 0; b < 256; ++b) {
        const double x = b / 255.0;
        const double d = x <= 0.25 ? ((16 * x - 12) * x + 4) * x : std::sqrt(x);
        EXPECT_EQ(kSoftLightD[static_cast<size_t>(b)], static_cast<int>(std::floor(255.0 * d + 0.5))) << b;
    }
}

TEST(BlendModes, KeysAndTheEightFillInsideModes) {
    EXPECT_EQ(ModeOfKey("hLit"), Mode::kHardLight);
    EXPECT_EQ(ModeOfKey("pass"), Mode::kPassThrough);
    EXPECT_EQ(ModeOfKey("????"), Mode::kNormal);
    int inside = 0;
    for (int m = 0; m <= static_cast<int>(Mode::kPassThrough); ++m)
        inside += FillInside(static_cast<Mode>(m));
    EXPECT_EQ(inside, 8);
}

TEST(Feather, KeepsFlatAreasAndSpreadsAnEdgeSymmetrically) {
    const Feather f(2.0);
    ASSERT_EQ(f.Radius(), 6);
    const lvx::RECT box{0, 0, 9, 3};
    std::vector<uint8_t> out(27);
    // Uniform: nothing inside differs from outside.
    f.Blur(nullptr, lvx::RECT{}, 200, box, out.data());
    for (uint8_t v : out)
        EXPECT_EQ(v, 200);
    // A vertical edge: 255 left of the middle column, 128 in it, 0 (outside) right of it.
    const lvx::RECT left{-20, -20, 5, 20};
    std::vector<uint8_t> src(25 * 40, 255);
    for (int y = 0; y < 40; ++y)
        src[static_cast<size_t>(y * 25 + 24)] = 128;
    f.Blur(src.data(), left, 0, box, out.data());
    for (size_t x = 0; x < 4; ++x)
        EXPECT_NEAR(out[x] + out[8 - x], 255, 1) << x;  // 128 in the middle, not 127.5
    EXPECT_GT(out[0], out[3]);
    // The same plane whole, every value given: the same result.
    std::vector<uint8_t> whole(40 * 40, 0), again(27);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 25; ++x)
            whole[static_cast<size_t>(y * 40 + x)] = src[static_cast<size_t>(y * 25 + x)];
    f.Blur(whole.data(), lvx::RECT{-20, -20, 20, 20}, 77, box, again.data());
    EXPECT_EQ(again, out);
}
