// RGBA of every colour mode and depth through the document interface: the merged image and layers of
// small documents whose right answers are known by hand (replication, rounding, clamping, the colour
// table, the ink formula, the white matte, masks at 16 bits), 16-bit output, the options' checks, the
// colour note, and ZIP channel data (prediction, and a stream of the wrong size named by layer and
// channel).
#include <cctype>
#include <cstring>

#include "DocumentTest.h"

using namespace psdtest;

namespace {

Bytes Be16(std::initializer_list<uint16_t> values) {
    Bytes out;
    for (uint16_t v : values)
        Put16(out, v);
    return out;
}

Bytes BeFloat(std::initializer_list<float> values) {
    Bytes out;
    for (float v : values) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        Put32(out, bits);
    }
    return out;
}

// A zlib stream of data in one stored block.
Bytes Zlib(const Bytes& data) {
    Bytes out{0x78, 0x01, 0x01};
    const auto n = static_cast<uint16_t>(data.size());
    out.push_back(static_cast<uint8_t>(n & 0xFF));
    out.push_back(static_cast<uint8_t>(n >> 8));
    out.push_back(static_cast<uint8_t>(~n & 0xFF));
    out.push_back(static_cast<uint8_t>((~n >> 8) & 0xFF));
    PutBytes(out, data);
    uint32_t a = 1, b = 0;
    for (uint8_t v : data) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    Put32(out, b << 16 | a);
    return out;
}

Channel ZipChannel(int16_t id, const Bytes& plane, uint16_t compression = 2) {
    Channel c;
    c.id = id;
    c.compression = compression;
    c.payload = Zlib(plane);
    return c;
}

// A document of width x height in mode and depth whose merged image stores planes (raw).
Document Merged(uint16_t mode, uint16_t depth, uint32_t width, uint32_t height, std::vector<Bytes> planes) {
    Document d = Canvas(width, height, static_cast<uint16_t>(planes.size()));
    d.colorMode = mode;
    d.depth = depth;
    d.mergedPlanes = std::move(planes);
    return d;
}

std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

struct MergedCase {
    const char* name;
    Document document;
    uint32_t options;
    std::vector<uint8_t> rgba8;    // expected with an 8-bit output
    std::vector<uint16_t> rgba16;  // expected with LAMIVEX_RGBA16 (when options asks for it)
};

Document Indexed() {
    Document d = Merged(2, 8, 3, 1, {Bytes{0, 1, 255}});
    d.colorModeData.assign(768, 0);
    d.colorModeData[1] = 10, d.colorModeData[256 + 1] = 20, d.colorModeData[512 + 1] = 30;
    d.colorModeData[255] = 7, d.colorModeData[256 + 255] = 8, d.colorModeData[512 + 255] = 9;
    return d;
}

// 16-bit RGB whose fourth channel is the merged image's transparency (negative layer count): colour 0
// and white stored matted on white at alpha 32768 (about half).
Document MattedRgb16() {
    Document d =
        Merged(3, 16, 2, 1,
               {Be16({32767, 65535}), Be16({32767, 65535}), Be16({32767, 65535}), Be16({32768, 32768})});
    d.layers = {LayerAt(Rect{0, 0, 1, 1}, {RawChannel(0, Be16({1}))}, "one")};
    d.storedLayerCount = -1;
    return d;
}

// The same fourth channel with a positive layer count: a saved selection, no part of the image.
Document SelectionRgb16() {
    Document d = MattedRgb16();
    d.storedLayerCount = 1;
    return d;
}

std::vector<MergedCase> AllMergedCases() {
    return {
        {"grey 8 replicated",
         Merged(1, 8, 2, 1, {Bytes{0, 200}}),
         LAMIVEX_RGBA,
         {0, 0, 0, 255, 200, 200, 200, 255},
         {}},
        {"grey 16 rounded to 8",
         Merged(1, 16, 3, 1, {Be16({32896, 32767, 65535})}),
         LAMIVEX_RGBA,
         {128, 128, 128, 255, 127, 127, 127, 255, 255, 255, 255, 255},
         {}},
        {"grey 16 kept at 16",
         Merged(1, 16, 1, 1, {Be16({12345})}),
         LAMIVEX_RGBA16,
         {},
         {12345, 12345, 12345, 65535}},
        {"grey 8 widened to 16", Merged(1, 8, 1, 1, {Bytes{2}}), LAMIVEX_RGBA16, {}, {514, 514, 514, 65535}},
        {"float clamped",
         Merged(1, 32, 4, 1, {BeFloat({-1.0f, 0.0f, 1.0f, 2.0f})}),
         LAMIVEX_RGBA,
         {0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255},
         {}},
        {"bitmap: 1 is black",
         Merged(0, 1, 3, 1, {Bytes{0xA0}}),
         LAMIVEX_RGBA,
         {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255},
         {}},
        {"indexed through its table",
         Indexed(),
         LAMIVEX_RGBA,
         {0, 0, 0, 255, 10, 20, 30, 255, 7, 8, 9, 255},
         {}},
        {"BGRA order", Indexed(), LAMIVEX_BGRA, {0, 0, 0, 255, 30, 20, 10, 255, 9, 8, 7, 255}, {}},
        // Without a profile CMYK goes through the ink formula: no ink is white, full black is black.
        {"CMYK without a profile",
         Merged(4, 8, 3, 1,
                {Bytes{255, 255, 0}, Bytes{255, 255, 255}, Bytes{255, 255, 255}, Bytes{255, 0, 255}}),
         LAMIVEX_RGBA,
         {255, 255, 255, 255, 0, 0, 0, 255, 0, 255, 255, 255},
         {}},
        {"matte taken out at 16 bits",
         MattedRgb16(),
         LAMIVEX_RGBA16,
         {},
         {0, 0, 0, 32768, 65535, 65535, 65535, 32768}},
        {"matte taken out at 8 bits", MattedRgb16(), LAMIVEX_RGBA, {0, 0, 0, 128, 255, 255, 255, 128}, {}},
        {"a saved selection is not alpha",
         SelectionRgb16(),
         LAMIVEX_RGBA16,
         {},
         {32767, 32767, 32767, 65535, 65535, 65535, 65535, 65535}},
    };
}

class MergedCases : public ::testing::TestWithParam<MergedCase> {};

TEST_P(MergedCases, GivesTheKnownPixels) {
    const MergedCase& c = GetParam();
    const Bytes bytes = c.document.Build();
    Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    const bool wide = (c.options & LAMIVEX_RGBA16) != 0;
    const size_t pixels = size_t{c.document.width} * c.document.height;
    std::vector<uint8_t> out(pixels * (wide ? 8 : 4), 0x5A);
    LamivexRect rect{};
    LamivexError error{};
    ASSERT_EQ(LamivexDoc_DecodeMerged(o.doc.get(), c.options, out.data(), out.size(), &rect, &error),
              LAMIVEX_OK)
        << error.message;
    EXPECT_EQ(rect.right, static_cast<int32_t>(c.document.width));
    if (wide)
        EXPECT_EQ(Words(out), c.rgba16);
    else
        EXPECT_EQ(out, c.rgba8);
}

INSTANTIATE_TEST_SUITE_P(Convert, MergedCases, ::testing::ValuesIn(AllMergedCases()), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

// A 16-bit RGB layer of two pixels with transparency (65535, 32768) and a user mask over its first pixel
// only (value 32768, 0 outside).
Document MaskedLayer16(uint8_t maskFlags = 0) {
    Layer l = LayerAt(
        Rect{0, 0, 2, 1},
        {RawChannel(-1, Be16({65535, 32768})), RawChannel(0, Be16({100, 200})),
         RawChannel(1, Be16({300, 400})), RawChannel(2, Be16({500, 600})), RawChannel(-2, Be16({32768}))},
        "masked");
    l.maskData = MaskData(Rect{0, 0, 1, 1}, 0, maskFlags);
    Document d = Merged(3, 16, 2, 1, {Be16({0, 0}), Be16({0, 0}), Be16({0, 0})});
    d.layers = {l};
    return d;
}

std::vector<uint16_t> LayerWords(LamivexDoc* doc, uint32_t options) {
    std::vector<uint8_t> out(16, 0x5A);
    LamivexRect rect{};
    LamivexError error{};
    EXPECT_EQ(LamivexDoc_DecodeLayer(doc, 0, options, out.data(), out.size(), &rect, &error), LAMIVEX_OK)
        << error.message;
    EXPECT_EQ(rect.right, 2);
    return Words(out);
}

TEST(ConvertLayer, MaskAndTransparencyAtSixteenBits) {
    const Bytes bytes = MaskedLayer16().Build();
    Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    // Inside the mask: 65535 x 32768 / 65535; outside it the default colour 0 hides the pixel.
    EXPECT_EQ(LayerWords(o.doc.get(), LAMIVEX_RGBA16),
              (std::vector<uint16_t>{100, 300, 500, 32768, 200, 400, 600, 0}));
    EXPECT_EQ(LayerWords(o.doc.get(), LAMIVEX_RGBA16 | LAMIVEX_IGNORE_MASK),
              (std::vector<uint16_t>{100, 300, 500, 65535, 200, 400, 600, 32768}));
    // The mask as its own 8-bit image.
    uint8_t mask[4] = {0x5A, 0x5A, 0x5A, 0x5A};
    LamivexRect rect{};
    LamivexError error{};
    ASSERT_EQ(LamivexDoc_DecodeMask(o.doc.get(), 0, mask, sizeof mask, &rect, &error), LAMIVEX_OK)
        << error.message;
    EXPECT_EQ(rect.right, 1);
    EXPECT_EQ(mask[0], 128);
    EXPECT_EQ(mask[1], 0x5A);

    const Bytes disabled = MaskedLayer16(0x02).Build();
    Opened d = OpenBytes(disabled);
    ASSERT_EQ(d.code, LAMIVEX_OK) << d.message;
    EXPECT_EQ(LayerWords(d.doc.get(), LAMIVEX_RGBA16),
              (std::vector<uint16_t>{100, 300, 500, 65535, 200, 400, 600, 32768}));
}

TEST(ConvertOptions, CheckedBeforeAnythingIsWritten) {
    const Bytes bytes = Merged(1, 16, 2, 1, {Be16({1, 2})}).Build();
    Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    std::vector<uint8_t> out(16, 0x5A);
    LamivexError error{};
    // 16-bit pixels come in one order only.
    EXPECT_EQ(LamivexDoc_DecodeMerged(o.doc.get(), LAMIVEX_RGBA16 | LAMIVEX_BGRA, out.data(), out.size(),
                                      nullptr, &error),
              LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(
        LamivexDoc_DecodeMerged(o.doc.get(), LAMIVEX_IGNORE_MASK, out.data(), out.size(), nullptr, &error),
        LAMIVEX_INVALID_ARGUMENT);
    // Eight bytes a pixel: the four-byte size is too small.
    EXPECT_EQ(LamivexDoc_DecodeMerged(o.doc.get(), LAMIVEX_RGBA16, out.data(), 8, nullptr, &error),
              LAMIVEX_BUFFER_TOO_SMALL);
    EXPECT_EQ(std::string(error.message), "the merged image: the buffer holds 8 bytes, the image needs 16");
    EXPECT_EQ(out, std::vector<uint8_t>(16, 0x5A));
}

TEST(ConvertNote, SaysWhatIsNotColourManaged) {
    const Bytes cmyk = Merged(4, 8, 1, 1, {Bytes{0}, Bytes{0}, Bytes{0}, Bytes{0}}).Build();
    Opened c = OpenBytes(cmyk);
    ASSERT_EQ(c.code, LAMIVEX_OK) << c.message;
    EXPECT_EQ(
        std::string(LamivexDoc_ColorNote(c.doc.get(), LAMIVEX_RGBA)),
        "CMYK without an embedded colour profile: converted by the plain ink formula, not colour-managed");
    const Bytes grey = Merged(1, 8, 1, 1, {Bytes{0}}).Build();
    Opened g = OpenBytes(grey);
    ASSERT_EQ(g.code, LAMIVEX_OK) << g.message;
    EXPECT_EQ(std::string(LamivexDoc_ColorNote(g.doc.get(), LAMIVEX_RGBA)), "");
    EXPECT_EQ(LamivexDoc_ColorNote(nullptr, LAMIVEX_RGBA), nullptr);
}

// A 16-bit greyscale layer of three pixels stored as ZIP with prediction (big-endian word deltas), and
// the same values as plain ZIP.
TEST(ConvertZip, PredictionAndPlainGiveTheSamePlane) {
    const Bytes predicted = Be16({1000, 10, static_cast<uint16_t>(-20)});
    for (const auto& [name, channel] : {std::pair{"predicted", ZipChannel(0, predicted, 3)},
                                        std::pair{"plain", ZipChannel(0, Be16({1000, 1010, 990}))}}) {
        Document d = Merged(1, 16, 3, 1, {Be16({0, 0, 0})});
        d.layers = {LayerAt(Rect{0, 0, 3, 1}, {channel}, "zip")};
        const Bytes bytes = d.Build();
        Opened o = OpenBytes(bytes);
        ASSERT_EQ(o.code, LAMIVEX_OK) << name << ": " << o.message;
        uint16_t plane[3] = {};
        LamivexError error{};
        ASSERT_EQ(LamivexDoc_DecodeChannel(o.doc.get(), 0, 0, plane, sizeof plane, &error), LAMIVEX_OK)
            << name << ": " << error.message;
        EXPECT_EQ(std::vector<uint16_t>(plane, plane + 3), (std::vector<uint16_t>{1000, 1010, 990})) << name;
        std::vector<uint8_t> out(24);
        ASSERT_EQ(
            LamivexDoc_DecodeLayer(o.doc.get(), 0, LAMIVEX_RGBA16, out.data(), out.size(), nullptr, &error),
            LAMIVEX_OK)
            << name << ": " << error.message;
        EXPECT_EQ(Words(out)[4], 1010) << name;
    }
}

// Photoshop's prediction at 32 bits: each row's big-endian bytes split into four planes (every first
// byte, then every second ...), then deltas of bytes along the row; at 16 bits deltas of words, at 8
// bits of bytes. Two rows each, so that every row starts again from its own first sample.
Bytes Predicted(const Bytes& stored, int width, int height, int depth) {
    Bytes out(stored.size());
    const size_t bytes = static_cast<size_t>(depth / 8), row = static_cast<size_t>(width) * bytes;
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        const uint8_t* in = stored.data() + y * row;
        uint8_t* o = out.data() + y * row;
        if (depth == 8) {
            for (size_t x = 0; x < row; ++x)
                o[x] = static_cast<uint8_t>(in[x] - (x == 0 ? 0 : in[x - 1]));
            continue;
        }
        if (depth == 16) {
            for (size_t x = static_cast<size_t>(width); x-- > 0;) {
                const int v = in[2 * x] << 8 | in[2 * x + 1];
                const int before = x == 0 ? 0 : in[2 * x - 2] << 8 | in[2 * x - 1];
                const auto d = static_cast<uint16_t>(v - before);
                o[2 * x] = static_cast<uint8_t>(d >> 8);
                o[2 * x + 1] = static_cast<uint8_t>(d);
            }
            continue;
        }
        Bytes planar(row);
        for (size_t x = 0; x < static_cast<size_t>(width); ++x)
            for (size_t b = 0; b < 4; ++b)
                planar[b * static_cast<size_t>(width) + x] = in[4 * x + b];
        for (size_t i = 0; i < row; ++i)
            o[i] = static_cast<uint8_t>(planar[i] - (i == 0 ? 0 : planar[i - 1]));
    }
    return out;
}

TEST(ConvertZip, PredictionOfSeveralRowsAt16And32Bits) {
    const Bytes words = Be16({1000, 65535, 7, 300, 0, 65000});
    const std::vector<float> floats = {0.25f, -1.5f, 1e-20f, 3.0f, 0.0f, 0.999f};
    const Bytes singles = BeFloat({0.25f, -1.5f, 1e-20f, 3.0f, 0.0f, 0.999f});
    for (const int depth : {16, 32}) {
        const Bytes& stored = depth == 16 ? words : singles;
        Document d = Merged(1, static_cast<uint16_t>(depth), 3, 2, {Bytes(stored.size())});
        d.layers = {LayerAt(Rect{0, 0, 3, 2}, {ZipChannel(0, Predicted(stored, 3, 2, depth), 3)}, "zip")};
        const Bytes bytes = d.Build();
        Opened o = OpenBytes(bytes);
        ASSERT_EQ(o.code, LAMIVEX_OK) << depth << ": " << o.message;
        std::vector<uint8_t> plane(stored.size());
        LamivexError error{};
        ASSERT_EQ(LamivexDoc_DecodeChannel(o.doc.get(), 0, 0, plane.data(), plane.size(), &error), LAMIVEX_OK)
            << depth << ": " << error.message;
        if (depth == 16) {
            EXPECT_EQ(Words(plane), (std::vector<uint16_t>{1000, 65535, 7, 300, 0, 65000}));
        } else {
            std::vector<float> got(6);
            std::memcpy(got.data(), plane.data(), plane.size());
            EXPECT_EQ(got, floats);
        }
    }
}

// Rows long enough for the decoder's vector steps (16 bytes, 8 words), with a tail and sums that wrap
// round: every step lifts its values by the last sum of the step before, and each row starts from zero
// again. The same samples stored as plain ZIP are the reference.
TEST(ConvertZip, PredictionOfLongRowsAtEveryDepth) {
    constexpr int kWidth = 21, kHeight = 3;
    for (const int depth : {8, 16, 32}) {
        Bytes stored(static_cast<size_t>(kWidth * kHeight * depth / 8));
        uint32_t state = 12345;
        for (size_t i = 0; i < stored.size(); ++i) {
            state = state * 1103515245u + 12345u;
            stored[i] = i % 7 == 0 ? 255 : static_cast<uint8_t>(state >> 16);
        }
        std::vector<uint8_t> planes[2];
        for (const bool predicted : {false, true}) {
            Document d = Merged(1, static_cast<uint16_t>(depth), kWidth, kHeight, {Bytes(stored.size())});
            d.layers = {LayerAt(Rect{0, 0, kWidth, kHeight},
                                {predicted ? ZipChannel(0, Predicted(stored, kWidth, kHeight, depth), 3)
                                           : ZipChannel(0, stored)},
                                "zip")};
            const Bytes bytes = d.Build();
            Opened o = OpenBytes(bytes);
            ASSERT_EQ(o.code, LAMIVEX_OK) << depth << ": " << o.message;
            std::vector<uint8_t>& plane = planes[predicted];
            plane.resize(stored.size());
            LamivexError error{};
            ASSERT_EQ(LamivexDoc_DecodeChannel(o.doc.get(), 0, 0, plane.data(), plane.size(), &error),
                      LAMIVEX_OK)
                << depth << ": " << error.message;
        }
        EXPECT_EQ(planes[1], planes[0]) << depth;
    }
}

TEST(ConvertZip, StreamOfTheWrongSizeNamesLayerAndChannel) {
    for (const Bytes& plane : {Bytes{1, 2, 3}, Bytes{1, 2, 3, 4, 5}}) {
        Document d = Canvas(4, 1);
        d.layers = {
            LayerAt(Rect{0, 0, 4, 1}, {RawChannel(-1, Flat(4, 1, 255)), ZipChannel(1, plane)}, "short")};
        const Bytes bytes = d.Build();
        Opened o = OpenBytes(bytes);
        ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
        const Image image = DecodeOf(o.doc.get(), 0);
        EXPECT_EQ(image.code, LAMIVEX_CORRUPT_ZIP) << plane.size();
        EXPECT_NE(image.message.find("layer 0"), std::string::npos) << image.message;
        EXPECT_NE(image.message.find("channel 1"), std::string::npos) << image.message;
    }
}

}  // namespace
