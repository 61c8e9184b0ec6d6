#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Crop.h"
#include "lamivex.h"

namespace lvx::output {
namespace {

// A w x h image of rect with every alpha 0 but at the pixels listed, which get 255 (or just above or
// at the threshold: 2 is seen, 1 is not).
std::vector<uint8_t> rgba(const LamivexRect& rect, std::vector<std::pair<int, uint8_t>> alphas) {
    const size_t pixels =
        static_cast<size_t>(rect.right - rect.left) * static_cast<size_t>(rect.bottom - rect.top);
    std::vector<uint8_t> out(pixels * 4);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = i % 4 == 3 ? 0 : static_cast<uint8_t>(i * 7);
    for (const auto& [pixel, alpha] : alphas)
        out[static_cast<size_t>(pixel) * 4 + 3] = alpha;
    return out;
}

// The same pixels as 16-bit samples (each byte value v as v * 257).
std::vector<uint8_t> widen(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out(bytes.size() * 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto sample = static_cast<uint16_t>(bytes[i] * 257);
        std::memcpy(out.data() + 2 * i, &sample, 2);
    }
    return out;
}

// The crops of any format equal the eight exports' Lamivex_UnderScan and Lamivex_Minimize on 8 bits,
// and keep the same pixels at 16 bits.
TEST(Crop, EqualsTheEightExportsAndHoldsForSixteenBits) {
    const LamivexRect canvas{0, 0, 10, 8};
    struct Case {
        LamivexRect rect;
        std::vector<std::pair<int, uint8_t>> alphas;
    };
    const Case cases[] = {
        {{-3, -2, 6, 5}, {{20, 255}, {40, 3}}},  // reaches past the top-left
        {{4, 3, 14, 12}, {{0, 255}, {11, 9}}},   // past the bottom-right
        {{2, 2, 5, 5}, {{4, 2}}},                // one pixel seen: kept whole by the trim
        {{2, 2, 5, 5}, {{0, 1}, {8, 1}}},        // alpha 1 is not seen
        {{0, 0, 10, 8}, {{0, 255}, {79, 255}}},  // corner to corner: nothing to trim
        {{20, 20, 30, 30}, {{5, 255}}},          // outside the canvas
        {{5, 5, 2, 2}, {}},                      // inverted
    };
    for (const Case& c : cases) {
        for (const int32_t crop : {LAMIVEX_CROP_NONE, LAMIVEX_CROP_CANVAS, LAMIVEX_CROP_VISIBLE}) {
            const bool inverted = c.rect.right < c.rect.left;
            std::vector<uint8_t> ours = inverted ? std::vector<uint8_t>(4) : rgba(c.rect, c.alphas);
            std::vector<uint8_t> wide = widen(ours);
            std::vector<uint8_t> theirs = ours;
            LamivexRect ourRect = c.rect, wideRect = c.rect, theirRect = c.rect;
            cropImage(ours.data(), LAMIVEX_PIXELS_RGBA8, ourRect, canvas, crop);
            cropImage(wide.data(), LAMIVEX_PIXELS_RGBA16, wideRect, canvas, crop);
            if (crop != LAMIVEX_CROP_NONE) Lamivex_UnderScan(theirs.data(), &theirRect, &canvas);
            const bool empty = theirRect.right <= theirRect.left || theirRect.bottom <= theirRect.top;
            if (crop == LAMIVEX_CROP_VISIBLE && !empty) Lamivex_Minimize(theirs.data(), &theirRect);
            ASSERT_EQ(std::memcmp(&ourRect, &theirRect, sizeof ourRect), 0)
                << c.rect.left << " crop " << crop;
            ASSERT_EQ(std::memcmp(&wideRect, &theirRect, sizeof ourRect), 0)
                << c.rect.left << " crop " << crop;
            const size_t kept = empty ? 0
                                      : static_cast<size_t>(theirRect.right - theirRect.left) *
                                            static_cast<size_t>(theirRect.bottom - theirRect.top) * 4;
            EXPECT_EQ(std::vector<uint8_t>(ours.begin(), ours.begin() + kept),
                      std::vector<uint8_t>(theirs.begin(), theirs.begin() + kept));
            const std::vector<uint8_t> narrow(theirs.begin(), theirs.begin() + kept);
            EXPECT_EQ(std::vector<uint8_t>(wide.begin(), wide.begin() + 2 * kept), widen(narrow));
        }
    }
}

TEST(Crop, ImagesWithoutAlphaAreCutToTheCanvasOnly) {
    std::vector<uint8_t> grey(6 * 4, 0);  // all zero: a trim by value would take everything away
    LamivexRect rect{-2, 0, 4, 4};
    cropImage(grey.data(), LAMIVEX_PIXELS_GRAY8, rect, LamivexRect{0, 0, 10, 10}, LAMIVEX_CROP_VISIBLE);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.right, 4);
    EXPECT_EQ(rect.bottom, 4);
}

}  // namespace
}  // namespace lvx::output
