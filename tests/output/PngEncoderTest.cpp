#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "PngDecode.h"
#include "PngEncoder.h"
#include "PngFile.h"
#include "TempFiles.h"

namespace lvx::output {
namespace {

namespace fs = std::filesystem;
using test::decodePng;
using test::readPng;

// An image of any format with varied samples, every alpha the largest value but at the pixels listed.
struct Picture {
    uint32_t format;
    int32_t width, height;
    std::vector<uint8_t> bytes;

    LamivexImage view() const {
        return LamivexImage{format, width, height, static_cast<size_t>(width) * pixelBytes(), bytes.data()};
    }
    size_t pixelBytes() const {
        return format == LAMIVEX_PIXELS_GRAY8    ? 1
               : format == LAMIVEX_PIXELS_GRAY16 ? 2
               : format == LAMIVEX_PIXELS_RGBA16 ? 8
                                                 : 4;
    }
    bool sixteen() const { return format == LAMIVEX_PIXELS_RGBA16 || format == LAMIVEX_PIXELS_GRAY16; }
    size_t channels() const {
        return format == LAMIVEX_PIXELS_GRAY8 || format == LAMIVEX_PIXELS_GRAY16 ? 1 : 4;
    }
    uint16_t sample(size_t pixel, size_t channel) const {
        const size_t at = pixel * pixelBytes() + channel * (sixteen() ? 2 : 1);
        if (!sixteen()) return bytes[at];
        uint16_t value;
        std::memcpy(&value, bytes.data() + at, 2);
        return value;
    }
    void setAlpha(size_t pixel, uint16_t alpha) {
        const size_t at = pixel * pixelBytes() + 3 * (sixteen() ? 2 : 1);
        if (sixteen())
            std::memcpy(bytes.data() + at, &alpha, 2);
        else
            bytes[at] = static_cast<uint8_t>(alpha);
    }
    // The samples a PNG of it holds: red, green, blue (and alpha), or grey.
    std::vector<uint16_t> pngSamples(bool alpha) const {
        std::vector<uint16_t> out;
        const bool bgr = format == LAMIVEX_PIXELS_BGRA8;
        for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p) {
            if (channels() == 1) {
                out.push_back(sample(p, 0));
                continue;
            }
            out.push_back(sample(p, bgr ? 2 : 0));
            out.push_back(sample(p, 1));
            out.push_back(sample(p, bgr ? 0 : 2));
            if (alpha) out.push_back(sample(p, 3));
        }
        return out;
    }
};

Picture picture(uint32_t format, int32_t width, int32_t height,
                std::vector<std::pair<size_t, uint16_t>> alphas = {}) {
    Picture p{format, width, height, {}};
    p.bytes.resize(static_cast<size_t>(width) * height * p.pixelBytes());
    for (size_t i = 0; i < p.bytes.size(); ++i)
        p.bytes[i] = static_cast<uint8_t>((i * 37) ^ (i >> 7));
    if (p.channels() == 4) {
        for (size_t pixel = 0; pixel < static_cast<size_t>(width) * height; ++pixel)
            p.setAlpha(pixel, p.sixteen() ? 0xFFFF : 0xFF);
        for (const auto& [pixel, alpha] : alphas)
            p.setAlpha(pixel, alpha);
    }
    return p;
}

constexpr uint32_t kFormats[] = {LAMIVEX_PIXELS_RGBA8, LAMIVEX_PIXELS_BGRA8, LAMIVEX_PIXELS_GRAY8,
                                 LAMIVEX_PIXELS_RGBA16, LAMIVEX_PIXELS_GRAY16};
constexpr int32_t kCompressions[] = {LAMIVEX_PNG_FAST, LAMIVEX_PNG_DEFAULT, LAMIVEX_PNG_BEST};

std::string encoded(const LamivexImage& image, bool keepAlpha, int32_t compression) {
    std::string bytes;
    const Status status =
        encodePng(image, keepAlpha, pngEncodingFor(compression), [&](const uint8_t* data, size_t n) {
            bytes.append(reinterpret_cast<const char*>(data), n);
            return true;
        });
    EXPECT_TRUE(status.ok()) << status.message;
    return bytes;
}

TEST(PngEncoder, OpaqueMeansEveryAlphaIsTheLargestValue) {
    struct Case {
        uint32_t format;
        int32_t width, height;
        std::vector<std::pair<size_t, uint16_t>> alphas;
        bool opaque;
    };
    const Case cases[] = {
        {LAMIVEX_PIXELS_RGBA8, 1, 1, {}, true},
        {LAMIVEX_PIXELS_BGRA8, 3, 3, {}, true},
        {LAMIVEX_PIXELS_RGBA8, 1, 1, {{0, 254}}, false},
        {LAMIVEX_PIXELS_RGBA8, 3, 3, {{8, 254}}, false},  // the last pixel of an odd count
        {LAMIVEX_PIXELS_BGRA8, 300, 7, {{300 * 7 - 1, 0}}, false},
        {LAMIVEX_PIXELS_RGBA8, 2, 1, {{1, 0}}, false},
        {LAMIVEX_PIXELS_RGBA16, 5, 5, {}, true},
        {LAMIVEX_PIXELS_RGBA16, 5, 5, {{24, 0xFFFE}}, false},
        {LAMIVEX_PIXELS_RGBA16, 5, 5, {{3, 0xFF}}, false},
        {LAMIVEX_PIXELS_GRAY8, 4, 4, {}, false},  // grey has no alpha to drop
    };
    for (const Case& c : cases)
        EXPECT_EQ(isOpaque(picture(c.format, c.width, c.height, c.alphas).view()), c.opaque)
            << c.width << "x" << c.height;
}

// What the encoder refuses before reading a pixel: an encoder that read past a short buffer would crash
// or write garbage.
TEST(PngEncoder, ImagesItRefuses) {
    const Picture p = picture(LAMIVEX_PIXELS_RGBA8, 3, 2);
    LamivexImage shortStride = p.view();
    shortStride.stride = 11;
    LamivexImage noPixels = p.view();
    noPixels.pixels = nullptr;
    LamivexImage unknown = p.view();
    unknown.format = 9;
    LamivexImage empty = p.view();
    empty.height = 0;
    LamivexImage negative = p.view();
    negative.width = -3;
    LamivexImage padded = p.view();
    padded.stride = 16;  // wider than a row: fine
    padded.height = 1;
    for (const LamivexImage& bad : {shortStride, noPixels, unknown, empty, negative})
        EXPECT_EQ(checkPngImage(bad).code, LAMIVEX_INVALID_ARGUMENT);
    EXPECT_TRUE(checkPngImage(padded).ok());
    EXPECT_TRUE(checkPngImage(p.view()).ok());
}

TEST(PngEncoder, EveryFormatReadsBackTheSameSamplesAtEverySetting) {
    for (const uint32_t format : kFormats) {
        for (const int32_t compression : kCompressions) {
            for (const bool translucent : {false, true}) {
                const Picture p = picture(format, 37, 23,
                                          translucent ? std::vector<std::pair<size_t, uint16_t>>{{500, 254}}
                                                      : std::vector<std::pair<size_t, uint16_t>>{});
                const bool grey = p.channels() == 1;
                for (const bool keepAlpha : {false, true}) {
                    const test::DecodedPng png = decodePng(encoded(p.view(), keepAlpha, compression));
                    const std::string what = std::to_string(format) + "/" + std::to_string(compression) +
                                             (translucent ? " translucent" : " opaque") +
                                             (keepAlpha ? " kept" : "");
                    ASSERT_EQ(png.error, "") << what;
                    const bool alpha = !grey && (translucent || keepAlpha);
                    EXPECT_EQ(png.colourType, grey ? 0 : alpha ? 6 : 2) << what;
                    EXPECT_EQ(png.depth, p.sixteen() ? 16 : 8) << what;
                    EXPECT_EQ(png.width, 37u);
                    EXPECT_EQ(png.height, 23u);
                    const std::vector<std::string> chunks =
                        grey ? std::vector<std::string>{"IHDR", "IDAT", "IEND"}
                             : std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IEND"};
                    EXPECT_EQ(png.chunks, chunks) << what;
                    EXPECT_TRUE(png.samples == p.pngSamples(alpha)) << what;
                }
            }
        }
    }
}

// A fixed filter is the filter of every row, and each one (16-bit samples and the first row included)
// reads back the same samples; the per-row choice picks among the five.
TEST(PngEncoder, EveryRowFilterReadsBackTheSameSamples) {
    struct Case {
        RowFilter filter;
        int type;  // -1: chosen per row
    };
    const Case cases[] = {{RowFilter::Sub, 1},
                          {RowFilter::Up, 2},
                          {RowFilter::Average, 3},
                          {RowFilter::Paeth, 4},
                          {RowFilter::MinimumSum, -1}};
    for (const uint32_t format : {LAMIVEX_PIXELS_RGBA8, LAMIVEX_PIXELS_RGBA16, LAMIVEX_PIXELS_GRAY8}) {
        const Picture p = picture(format, 29, 11, {{40, 3}});
        for (const Case& c : cases) {
            std::string bytes;
            ASSERT_TRUE(encodePng(p.view(), false, {4, c.filter}, [&](const uint8_t* data, size_t n) {
                            bytes.append(reinterpret_cast<const char*>(data), n);
                            return true;
                        }).ok());
            const test::DecodedPng png = decodePng(bytes);
            ASSERT_EQ(png.error, "");
            EXPECT_TRUE(png.samples == p.pngSamples(p.channels() == 4)) << format << " filter " << c.type;
            ASSERT_EQ(png.filters.size(), 11u);
            for (const int type : png.filters) {
                if (c.type >= 0)
                    EXPECT_EQ(type, c.type) << format;
                else
                    EXPECT_TRUE(type >= 0 && type <= 4) << format;
            }
        }
    }
}

std::string encodedAt(const LamivexImage& image, const PngEncoding& encoding) {
    std::string bytes;
    EXPECT_TRUE(encodePng(image, true, encoding, [&](const uint8_t* data, size_t n) {
                    bytes.append(reinterpret_cast<const char*>(data), n);
                    return true;
                }).ok());
    return bytes;
}

// With a lighter level, an image large enough to sample takes the stronger level only where it pays:
// noise compresses no better at a higher level, so it is written at the lighter one; smooth light with
// a little grain (photographic content) gains from the stronger one. Small images always take the
// stronger level. Either way the samples read back.
TEST(PngEncoder, ALighterLevelIsChosenWhereTheStrongerDoesNotPay) {
    struct Case {
        const char* what;
        int32_t width, height;
        bool noise;
        int level;  // the level expected
    };
    const Case cases[] = {{"noise", 512, 520, true, 1},
                          {"grain", 512, 520, false, 6},
                          {"small noise", 300, 200, true, 6},
                          {"noise too short to sample", 2048, 200, true, 6}};
    for (const Case& c : cases) {
        Picture p = picture(LAMIVEX_PIXELS_RGBA8, c.width, c.height);
        uint32_t state = 7;
        for (size_t i = 0; i < p.bytes.size(); ++i) {
            state = state * 1103515245 + 12345;
            const size_t x = i / 4 % static_cast<size_t>(c.width), y = i / 4 / static_cast<size_t>(c.width);
            p.bytes[i] =
                c.noise ? static_cast<uint8_t>(state >> 24)
                        : static_cast<uint8_t>((x * x + 3 * y * y) / 1024 + (i % 4) * 40 + (state >> 30));
        }
        const std::string chosen = encodedAt(p.view(), {6, RowFilter::Sub, 1});
        const std::string light = encodedAt(p.view(), {1, RowFilter::Sub}),
                          strong = encodedAt(p.view(), {6, RowFilter::Sub});
        ASSERT_NE(light, strong) << c.what;  // else the case shows nothing
        EXPECT_EQ(chosen, c.level == 1 ? light : strong) << c.what;
        const test::DecodedPng png = decodePng(chosen);
        ASSERT_EQ(png.error, "") << c.what;
        EXPECT_TRUE(png.samples == p.pngSamples(true)) << c.what;
    }
}

TEST(PngEncoder, RowsAreReadAtTheirStride) {
    Picture p = picture(LAMIVEX_PIXELS_RGBA8, 6, 4);
    LamivexImage left = p.view();  // the left 2 columns of the 6
    left.width = 2;
    Picture expected{LAMIVEX_PIXELS_RGBA8, 2, 4, {}};
    for (int y = 0; y < 4; ++y)
        expected.bytes.insert(expected.bytes.end(), p.bytes.begin() + y * 24, p.bytes.begin() + y * 24 + 8);
    EXPECT_EQ(encoded(left, false, LAMIVEX_PNG_DEFAULT),
              encoded(expected.view(), false, LAMIVEX_PNG_DEFAULT));
}

TEST(PngEncoder, ImagesLargerThanAChunkSplitIntoSeveral) {
    // Noise does not compress, so the stream passes 1 MiB and needs more than one IDAT chunk.
    Picture p = picture(LAMIVEX_PIXELS_RGBA8, 700, 500);
    uint32_t state = 1;
    for (auto& byte : p.bytes)
        byte = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
    const test::DecodedPng png = decodePng(encoded(p.view(), false, LAMIVEX_PNG_FAST));
    ASSERT_EQ(png.error, "");
    EXPECT_EQ(png.chunks, (std::vector<std::string>{"IHDR", "sRGB", "IDAT", "IDAT", "IEND"}));
    EXPECT_TRUE(png.samples == p.pngSamples(true));
}

TEST(PngEncoder, ASinkThatRefusesStopsTheEncoder) {
    const Status status =
        encodePng(picture(LAMIVEX_PIXELS_RGBA8, 3, 3).view(), false, pngEncodingFor(LAMIVEX_PNG_DEFAULT),
                  [](const uint8_t*, size_t) { return false; });
    EXPECT_EQ(status.code, LAMIVEX_WRITE_FAILED);
}

class PngFile : public ::testing::Test {
  protected:
    psdtest::TempFolder folder_;
    const fs::path dir_{folder_.path()};
};

// The file is exactly the encoder's bytes (what every target writes, whatever its file calls), and the
// same image and settings always give the same bytes.
TEST_F(PngFile, TheFileHoldsExactlyTheEncodersBytes) {
    for (const uint32_t format : kFormats) {
        for (const int32_t compression : kCompressions) {
            const Picture p = picture(format, 61, 17, {{7, 3}});
            const std::string bytes = encoded(p.view(), false, compression);
            const fs::path path = dir_ / "out.png";
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(writePngFile(path.string(), p.view(), false, pngEncodingFor(compression)).ok());
                EXPECT_EQ(psdtest::ReadText(path.string()), bytes) << format << "/" << compression;
            }
        }
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporaries
}

TEST_F(PngFile, AFailureLeavesNoFile) {
    const Picture p = picture(LAMIVEX_PIXELS_RGBA8, 4, 4);
    const PngEncoding encoding = pngEncodingFor(LAMIVEX_PNG_DEFAULT);
    fs::create_directory(dir_ / "taken.png");  // a directory in the way of the rename
    EXPECT_EQ(writePngFile((dir_ / "taken.png").string(), p.view(), false, encoding).code,
              LAMIVEX_WRITE_FAILED);
    EXPECT_EQ(writePngFile((dir_ / "missing" / "a.png").string(), p.view(), false, encoding).code,
              LAMIVEX_WRITE_FAILED);
    LamivexImage empty = p.view();
    empty.width = 0;
    EXPECT_EQ(writePngFile((dir_ / "empty.png").string(), empty, false, encoding).code,
              LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // only taken.png
}

}  // namespace
}  // namespace lvx::output
