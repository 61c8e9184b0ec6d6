// Pixels through the document interface: the eight exports' bytes in either order, with or without the
// mask, the mask as its own image, the same on the real-file corpus, and documents on several threads.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "DocumentTest.h"
#include "lamivex.h"

using namespace psdtest;

namespace {

// The eight exports' image of index (negative: the merged image), BGRA.
std::vector<uint8_t> ExportsImage(int32_t index, int32_t* code) {
    ImageInfo info{};
    info.index = index;
    Lamivex_GetImageInfo(&info);
    const int64_t w = int64_t{info.bounds.right} - info.bounds.left;
    const int64_t h = int64_t{info.bounds.bottom} - info.bounds.top;
    std::vector<uint8_t> pixels(static_cast<size_t>(w > 0 && h > 0 ? w * h * 4 : 0));
    LamivexRect rect{};
    *code = Lamivex_GetImage(index, pixels.data(), static_cast<uint32_t>(pixels.size()), &rect);
    return pixels;
}

std::vector<uint8_t> SwapRedBlue(std::vector<uint8_t> pixels) {
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

// The merged image as the document interface gives it, from the eight exports' (BGRA): their colour, and
// where the document has merged transparency its first extra channel as alpha with the white matte taken
// out (the exports take the last channel); opaque otherwise.
std::vector<uint8_t> AsPhotoshopMeansIt(LamivexDoc* doc, std::vector<uint8_t> bgra) {
    LamivexFormat format{};
    format.size = sizeof format;
    EXPECT_EQ(LamivexDoc_GetFormat(doc, &format), LAMIVEX_OK);
    LamivexDocInfo info{};
    LamivexDoc_GetInfo(doc, &info);
    if (info.channels <= 3) return bgra;
    std::vector<uint8_t> alpha(bgra.size() / 4, 255);
    LamivexError error{};
    if (format.mergedTransparency) {
        EXPECT_EQ(LamivexDoc_DecodeChannel(doc, LAMIVEX_MERGED_IMAGE, 3, alpha.data(), alpha.size(), &error),
                  LAMIVEX_OK)
            << error.message;
    }
    for (size_t i = 0; i < alpha.size(); ++i) {
        uint8_t* p = &bgra[4 * i];
        const int a = alpha[i];
        p[3] = static_cast<uint8_t>(a);
        if (!format.mergedTransparency || a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c)
            p[c] = static_cast<uint8_t>(std::clamp(((p[c] + a - 255) * 255 + a / 2) / a, 0, 255));
    }
    return bgra;
}

// Every image of the document at path equals the eight exports' in both orders, the merged image as
// Photoshop means it. The document interface leaves the end markers out, so its layers map to records
// through `record`.
void ExpectSameAsExports(const std::string& path, const std::string& what) {
    Lamivex_Close();
    const int32_t exportsCode = Lamivex_Open(path.c_str(), 30001, 0);
    Opened o = OpenPath(path.c_str());
    if (exportsCode != LAMIVEX_OK) {
        // What the exports do not read (ZIP, PSB, more channels, other modes and depths) the document
        // interface opens; what is damaged neither does.
        const bool unread = exportsCode == LAMIVEX_UNSUPPORTED || exportsCode == LAMIVEX_BAD_HEADER ||
                            exportsCode == LAMIVEX_NOT_RGB || exportsCode == LAMIVEX_NOT_8BIT;
        EXPECT_EQ(o.code == LAMIVEX_OK, unread) << what << ": " << o.message;
        return;
    }
    ASSERT_EQ(o.code, LAMIVEX_OK) << what << ": " << o.message;
    for (int32_t i = -1; i < LayerCountOf(o.doc.get()); ++i) {
        const int32_t record = i < 0 ? -1 : LayerOf(o.doc.get(), i).record;
        int32_t code = 0;
        std::vector<uint8_t> expected = ExportsImage(record, &code);
        if (i < 0 && code == LAMIVEX_OK) expected = AsPhotoshopMeansIt(o.doc.get(), expected);
        const Image bgra = DecodeOf(o.doc.get(), i, LAMIVEX_BGRA),
                    rgba = DecodeOf(o.doc.get(), i, LAMIVEX_RGBA);
        ASSERT_EQ(bgra.code, code) << what << " image " << i << ": " << bgra.message;
        if (code != LAMIVEX_OK) continue;
        EXPECT_TRUE(bgra.pixels == expected) << what << " image " << i;
        EXPECT_TRUE(rgba.pixels == SwapRedBlue(expected)) << what << " image " << i;
    }
    Lamivex_Close();
}

Document MaskedDocument(const Rect& maskRect, uint8_t defaultColor, uint8_t flags, Channel mask) {
    Layer l = LayerAt(Rect{0, 0, 3, 2},
                      {RawChannel(-1, Flat(3, 2, 200)), RawChannel(0, Ramp(3, 2, 10)),
                       RawChannel(1, Ramp(3, 2, 20)), RawChannel(2, Ramp(3, 2, 30)), mask},
                      "masked");
    l.maskData = MaskData(maskRect, defaultColor, flags);
    Document d = Canvas(4, 4);
    d.layers = {l, LayerAt(Rect{0, 0, 1, 1}, {RawChannel(0, Bytes{99})}, "after")};
    return d;
}

}  // namespace

TEST(DocumentDecode, SameBytesAsTheEightExports) {
    Document masked = MaskedDocument(Rect{1, 0, 3, 2}, 0, 0, RleChannel(-2, Ramp(2, 2, 90, 40), 2, 2));
    masked.channelCount = 4;
    masked.mergedCompression = 1;
    Document withGroup = Canvas(5, 3);
    Layer marker = LayerAt(Rect{}, {}, "</Layer group>");
    marker.additionalInfo = {DividerBlock(3)};
    Layer folder = LayerAt(Rect{}, {RawChannel(-1, {}), RawChannel(0, {})}, "folder");
    folder.additionalInfo = {DividerBlock(1, "pass")};
    withGroup.layers = {marker, LayerAt(Rect{-2, 1, 4, 3}, {RleChannel(2, Ramp(6, 2, 3), 6, 2)}, "inside"),
                        folder};
    for (const auto& [what, d] : {std::pair{"masked", masked}, std::pair{"group", withGroup}}) {
        TempFile file(d.Build());
        ExpectSameAsExports(file.path(), what);
    }
}

TEST(DocumentDecode, MaskLeftOutOrAsItsOwnImage) {
    const Bytes bytes =
        MaskedDocument(Rect{1, 0, 3, 2}, 0, 0, RawChannel(-2, Bytes{255, 128, 0, 51})).Build();
    Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    const Image applied = DecodeOf(o.doc.get(), 0), ignored = DecodeOf(o.doc.get(), 0, LAMIVEX_IGNORE_MASK);
    const std::vector<int> appliedAlpha = {0, 200, 100, 0, 0, 40};
    for (size_t p = 0; p < 6; ++p) {
        EXPECT_EQ(applied.pixels[4 * p + 3], appliedAlpha[p]) << p;
        EXPECT_EQ(ignored.pixels[4 * p + 3], 200) << p;
        EXPECT_EQ(ignored.pixels[4 * p], applied.pixels[4 * p]) << p;  // red, in RGBA
    }
    EXPECT_EQ(applied.pixels[0], 10);

    std::vector<uint8_t> mask(4, 0);
    LamivexRect rect{};
    LamivexError error{};
    ASSERT_EQ(LamivexDoc_DecodeMask(o.doc.get(), 0, mask.data(), mask.size(), &rect, &error), LAMIVEX_OK);
    EXPECT_EQ(mask, (std::vector<uint8_t>{255, 128, 0, 51}));
    EXPECT_EQ(rect.left, 1);
    EXPECT_EQ(rect.right, 3);
    EXPECT_EQ(LamivexDoc_DecodeMask(o.doc.get(), 0, mask.data(), 3, &rect, &error), LAMIVEX_BUFFER_TOO_SMALL);
    // A layer without a mask gives an empty image and needs no buffer.
    rect = LamivexRect{9, 9, 9, 9};
    ASSERT_EQ(LamivexDoc_DecodeMask(o.doc.get(), 1, nullptr, 0, &rect, &error), LAMIVEX_OK);
    EXPECT_EQ(rect.right - rect.left, 0);
}

// The rectangle Photoshop stores for a layer whose only mask is a vector mask: an empty plane, the
// default colour acting on the whole layer, the channel after it found; through this interface too.
TEST(DocumentDecode, InvertedMaskRectangleIsAnEmptyPlane) {
    for (uint16_t compression : {0, 1})
        for (uint8_t defaultColor : {0, 255}) {
            const Bytes bytes =
                MaskedDocument(Rect{0, 0, 0, -1}, defaultColor, 0, Channel{-2, compression, {}, {}}).Build();
            Opened o = OpenBytes(bytes);
            ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
            const Image image = DecodeOf(o.doc.get(), 0);
            ASSERT_EQ(image.code, LAMIVEX_OK) << image.message;
            for (size_t p = 0; p < 6; ++p)
                EXPECT_EQ(image.pixels[4 * p + 3], defaultColor == 0 ? 0 : 200) << p;
            EXPECT_EQ(DecodeOf(o.doc.get(), 1).pixels[0], 99);
            std::vector<uint8_t> mask(8, 0x11);
            LamivexRect rect{5, 5, 5, 5};
            EXPECT_EQ(LamivexDoc_DecodeMask(o.doc.get(), 0, mask.data(), mask.size(), &rect, nullptr),
                      LAMIVEX_OK);
            EXPECT_EQ(rect.right - rect.left, 0);
            EXPECT_EQ(mask[0], 0x11);  // nothing written
        }
}

TEST(DocumentDecode, DamagedDataNamesTheLayer) {
    Document d = Canvas(4, 2);
    Channel broken = RleChannel(0, Flat(4, 2, 9), 4, 2);
    broken.payload[4] = 0x05;  // a literal of six bytes in a row of four
    d.layers = {LayerAt(Rect{0, 0, 4, 2}, {broken}, "Слой")};
    const Bytes bytes = d.Build();
    Opened o = OpenBytes(bytes);
    ASSERT_EQ(o.code, LAMIVEX_OK) << o.message;
    const Image image = DecodeOf(o.doc.get(), 0);
    EXPECT_EQ(image.code, LAMIVEX_CORRUPT_RLE);
    EXPECT_EQ(image.message, "layer 0 \"Слой\": corrupt run-length data");
    // The document stays usable.
    EXPECT_EQ(DecodeOf(o.doc.get(), -1).code, LAMIVEX_OK);
}

// Different documents on different threads at the same time, while the eight exports hold a document
// of their own: no state is shared.
TEST(DocumentDecode, DocumentsOnSeveralThreads) {
    std::vector<Bytes> files;
    for (uint8_t seed = 0; seed < 4; ++seed) {
        Document d = Canvas(300, 200);
        d.mergedCompression = 1;
        d.layers = {LayerAt(Rect{-5, -5, 290, 190}, {RleChannel(0, Ramp(295, 195, seed, 3), 295, 195),
                                                     RawChannel(1, Ramp(295, 195, seed, 5)),
                                                     RleChannel(-1, Ramp(295, 195, seed, 7), 295, 195)})};
        files.push_back(d.Build());
    }
    std::vector<std::vector<uint8_t>> expected;
    for (const Bytes& bytes : files) {
        Opened o = OpenBytes(bytes);
        expected.push_back(DecodeOf(o.doc.get(), 0).pixels);
    }
    TempFile held(files[0]);
    Lamivex_Close();
    ASSERT_EQ(Lamivex_Open(held.path(), 30001, 0), LAMIVEX_OK);

    std::vector<int> wrong(files.size(), 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < files.size(); ++t)
        threads.emplace_back([&, t] {
            Opened o = OpenBytes(files[t]);
            for (int round = 0; round < 20; ++round)
                wrong[t] += DecodeOf(o.doc.get(), 0).pixels != expected[t];
        });
    int32_t code = 0;
    for (int round = 0; round < 20; ++round)
        ExportsImage(0, &code);
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < files.size(); ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
    EXPECT_EQ(code, LAMIVEX_OK);
    Lamivex_Close();
}

TEST(DocumentDecode, CorpusGivesTheEightExportsBytes) {
    const char* dir = std::getenv("LAMIVEX_CORPUS");
    if (dir == nullptr || *dir == '\0') GTEST_SKIP() << "LAMIVEX_CORPUS is not set";
    std::ifstream table(std::string(dir) + "/expected.tsv");
    ASSERT_TRUE(table) << "no expected.tsv in " << dir;
    std::string line;
    std::getline(table, line);
    int files = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string name;
        if (!(fields >> name)) continue;
        ++files;
        ExpectSameAsExports(std::string(dir) + "/" + name, name);
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(files, 0);
}
