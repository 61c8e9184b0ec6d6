// The exports of lamivexout.h at their boundary: sized records from older callers, the arguments they
// refuse, the buffers they check before writing, and the words they give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DocumentTest.h"
#include "PngDecode.h"
#include "lamivexout.h"

namespace {

using namespace psdtest;
namespace fs = std::filesystem;

// Builds width × height pixels of four bytes each, with every fourth byte 255 and the others i ×
// 13 mod 256, so channels differ from one another; the cast makes the multiplication happen in
// size_t.
std::vector<uint8_t> Pixels(int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 13);
    return pixels;
}

// A sink that appends each chunk to the std::string passed as context; returning 0 lets the
// encoder go on.
int32_t Collect(void* context, const void* data, size_t size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size);
    return 0;
}

// A sink that stops the encoder at its first chunk by returning non-zero.
int32_t Refuse(void*, const void*, size_t) {
    return 1;
}

// Returns the collected PNG bytes, which are empty or partial on failure; the result code goes to
// code when it is given, and the error record is dropped.
std::string Encode(const LamivexImage& image, const LamivexPngOptions* options, int32_t* code = nullptr) {
    std::string bytes;
    LamivexError error{};
    const int32_t result = LamivexOut_EncodePng(&image, options, Collect, &bytes, &error);
    if (code) *code = result;
    return bytes;
}

TEST(OutputExports, PngOptionsCarryTheirSize) {
    const std::vector<uint8_t> pixels = Pixels(9, 5);
    // A stride of 36 is 9 pixels × 4 bytes, so rows are packed.
    const LamivexImage image{LAMIVEX_PIXELS_BGRA8, 9, 5, 36, pixels.data()};
    LamivexPngOptions options{sizeof(LamivexPngOptions), LAMIVEX_PNG_DEFAULT, 0};
    const std::string byDefault = Encode(image, nullptr);
    // Explicit options holding only default values give the same bytes as no options at all.
    EXPECT_EQ(Encode(image, &options), byDefault);
    options.flags = LAMIVEX_PNG_KEEP_ALPHA;
    const lvx::output::test::DecodedPng kept = lvx::output::test::decodePng(Encode(image, &options));
    // For this fully opaque image, KEEP_ALPHA gives PNG colour type 6 (RGBA), and the default
    // gives 2 (RGB).
    EXPECT_EQ(kept.colourType, 6);
    EXPECT_EQ(lvx::output::test::decodePng(byDefault).colourType, 2);
    // Every setting stores the same pixels; fast and best differ in bytes.
    options.flags = 0;
    options.compression = LAMIVEX_PNG_BEST;
    EXPECT_EQ(lvx::output::test::decodePng(Encode(image, &options)).samples,
              lvx::output::test::decodePng(byDefault).samples);
    int32_t code = 0;
    // Each record breaks one rule: a size of 0, a second field of 3 or -1, or a third field of 2.
    for (const LamivexPngOptions& bad :
         {LamivexPngOptions{0, 0, 0}, LamivexPngOptions{sizeof options, 3, 0},
          LamivexPngOptions{sizeof options, -1, 0}, LamivexPngOptions{sizeof options, 0, 2}}) {
        Encode(image, &bad, &code);
        EXPECT_EQ(code, LAMIVEX_INVALID_ARGUMENT);
    }
    LamivexError error{};
    // A refusing sink becomes WRITE_FAILED, and the message names the sink as the cause.
    EXPECT_EQ(LamivexOut_EncodePng(&image, nullptr, Refuse, nullptr, &error), LAMIVEX_WRITE_FAILED);
    EXPECT_EQ(std::string(error.message), "the sink stopped the encoder");
    EXPECT_EQ(LamivexOut_EncodePng(nullptr, nullptr, Collect, nullptr, &error), LAMIVEX_INVALID_ARGUMENT);
    // A null sink is refused even with a null error record, so the result code alone carries the
    // outcome.
    EXPECT_EQ(LamivexOut_EncodePng(&image, nullptr, nullptr, nullptr, nullptr), LAMIVEX_INVALID_ARGUMENT);
}

TEST(OutputExports, WritePngReplacesAFileOnlyWhenComplete) {
    TempFolder folder;
    const std::vector<uint8_t> pixels = Pixels(4, 4);
    const LamivexImage image{LAMIVEX_PIXELS_RGBA8, 4, 4, 16, pixels.data()};
    const std::string path = folder.file("a.png");
    // A non-PNG file is put in place first, so that a valid PNG afterwards shows it was replaced.
    std::ofstream(path) << "earlier";
    LamivexError error{};
    ASSERT_EQ(LamivexOut_WritePng(path.c_str(), &image, nullptr, &error), 0) << error.message;
    EXPECT_EQ(lvx::output::test::readPng(path).error, "");
    const LamivexImage empty{LAMIVEX_PIXELS_RGBA8, 0, 4, 16, pixels.data()};
    EXPECT_EQ(LamivexOut_WritePng(path.c_str(), &empty, nullptr, &error), LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(lvx::output::test::readPng(path).error, "");  // the earlier file stays
    EXPECT_EQ(LamivexOut_WritePng(folder.file("no/such/folder.png").c_str(), &image, nullptr, &error),
              LAMIVEX_WRITE_FAILED);
    EXPECT_STRNE(error.message, "");
    // After the refused and failed writes the folder holds only a.png, so no partial or temporary
    // file was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(OutputExports, CropRefusesWhatItCannotTake) {
    uint8_t pixels[16] = {};
    LamivexRect rect{0, 0, 2, 2};
    const LamivexRect canvas{0, 0, 1, 1};
    // A null pixel pointer, pixel format 7 and crop mode 3 are each refused before any cropping.
    EXPECT_EQ(LamivexOut_Crop(nullptr, LAMIVEX_PIXELS_RGBA8, &rect, &canvas, LAMIVEX_CROP_CANVAS),
              LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(LamivexOut_Crop(pixels, 7, &rect, &canvas, LAMIVEX_CROP_CANVAS), LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(LamivexOut_Crop(pixels, LAMIVEX_PIXELS_RGBA8, &rect, &canvas, 3), LAMIVEX_INVALID_ARGUMENT);
    // Cropping to the canvas clips the 2 × 2 rect to the 1 × 1 canvas, so right goes from 2 to 1.
    EXPECT_EQ(LamivexOut_Crop(pixels, LAMIVEX_PIXELS_RGBA8, &rect, &canvas, LAMIVEX_CROP_CANVAS), 0);
    EXPECT_EQ(rect.right, 1);
    // RGBA16 takes four channels of two bytes, 8 in all; an unknown format gives 0.
    EXPECT_EQ(LamivexOut_PixelSize(LAMIVEX_PIXELS_RGBA16), 8);
    EXPECT_EQ(LamivexOut_PixelSize(99), 0);
}

TEST(OutputExports, PoolOptions) {
    LamivexWriterPool* pool = nullptr;
    // A second field of 0 or 257, a third of -1, and a size of 0 are each refused.
    for (const LamivexPoolOptions& bad :
         {LamivexPoolOptions{sizeof(LamivexPoolOptions), 0, 0, 0},
          LamivexPoolOptions{sizeof(LamivexPoolOptions), 257, 0, 0},
          LamivexPoolOptions{sizeof(LamivexPoolOptions), 2, -1, 0}, LamivexPoolOptions{0, 2, 0, 0}})
        EXPECT_EQ(LamivexOut_CreatePool(&bad, &pool), LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(LamivexOut_CreatePool(nullptr, &pool), LAMIVEX_INVALID_ARGUMENT);
    // An older caller's record, without the fields that came later, takes their defaults.
    const LamivexPoolOptions older{sizeof(uint32_t) + sizeof(int32_t), 2, 99, 99};
    ASSERT_EQ(LamivexOut_CreatePool(&older, &pool), 0);
    LamivexOut_CancelPool(pool);
    // Cancelling twice, and closing or cancelling a null pool, return nothing and must be accepted
    // without effect.
    LamivexOut_CancelPool(pool);  // twice: still cancelled
    LamivexOut_ClosePool(pool);
    LamivexOut_ClosePool(nullptr);
    LamivexOut_CancelPool(nullptr);
}

TEST(OutputExports, ExtractRefusesBadArguments) {
    // A 2 × 2 canvas with three flat merged planes, one value per channel, which is enough for a
    // merged image.
    Document d = Canvas(2, 2);
    for (uint8_t c = 0; c < 3; ++c)
        d.mergedPlanes.push_back(Flat(2, 2, c));
    const Bytes bytes = d.Build();
    const Opened o = OpenBytes(bytes);
    TempFolder folder;
    LamivexError error{};
    LamivexExtractOptions options{};
    // A zeroed record has size 0, which is refused before anything else is read.
    EXPECT_EQ(LamivexOut_Extract(o.doc.get(), folder.path().c_str(), &options, nullptr, &error),
              LAMIVEX_INVALID_ARGUMENT);  // its size not set
    options.size = sizeof options;
    // Each pair sets one field, chosen by its number, to a value that must be refused: an unknown
    // flag bit, crop 3, compression 3, imageCount -1.
    for (const auto& [field, value] : std::vector<std::pair<int, int32_t>>{{0, 1 << 30}, {1, 3}, {2, 3}, {3, -1}}) {
        LamivexExtractOptions bad = options;
        if (field == 0) bad.flags = static_cast<uint32_t>(value);
        if (field == 1) bad.crop = value;
        if (field == 2) bad.compression = value;
        if (field == 3) bad.imageCount = value;
        EXPECT_EQ(LamivexOut_Extract(o.doc.get(), folder.file("x").c_str(), &bad, nullptr, &error),
                  LAMIVEX_INVALID_ARGUMENT)
            << field;
    }
    // Every refusal came before the output folder was made.
    EXPECT_FALSE(fs::exists(folder.file("x")));
    EXPECT_EQ(LamivexOut_Extract(nullptr, folder.path().c_str(), nullptr, nullptr, &error),
              LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(LamivexOut_Extract(o.doc.get(), nullptr, nullptr, nullptr, &error), LAMIVEX_INVALID_ARGUMENT);
    // A null record asks for everything; a report of an older, shorter size gets what it has room for.
    LamivexExtractReport report{};
    // The size covers the size field and two int32s, images and written, so only those two are
    // filled in.
    report.size = sizeof(uint32_t) + 2 * sizeof(int32_t);
    report.noPixels = 77;
    ASSERT_EQ(LamivexOut_Extract(o.doc.get(), folder.file("y").c_str(), nullptr, &report, &error), 0);
    // With no layers, the merged image is the only one written.
    EXPECT_EQ(report.images, 1);
    EXPECT_EQ(report.written, 1);
    EXPECT_EQ(report.noPixels, 77);  // past its size: untouched
}

TEST(OutputExports, IsExtractedOnlyWhenCompleteAndNewer) {
    TempFolder folder;
    Document d = Canvas(2, 2);
    for (uint8_t c = 0; c < 3; ++c)
        d.mergedPlanes.push_back(Flat(2, 2, c));
    const Bytes bytes = d.Build();
    const std::string document = folder.file("a.psd");
    std::ofstream(document, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const std::string out = folder.file("a");
    // Nothing has been extracted yet, so there is no manifest to find.
    EXPECT_EQ(LamivexOut_IsExtracted(document.c_str(), out.c_str()), 0);
    {
        // Closed before its time is set: Windows lets no one change a file another holds open.
        const Opened o = OpenPath(document.c_str());
        ASSERT_EQ(LamivexOut_Extract(o.doc.get(), out.c_str(), nullptr, nullptr, nullptr), 0);
    }
    EXPECT_EQ(LamivexOut_IsExtracted(document.c_str(), out.c_str()), 1);
    // The document changed after the manifest was written.
    fs::last_write_time(document, fs::last_write_time(out + "/manifest.json") + std::chrono::seconds(5));
    EXPECT_EQ(LamivexOut_IsExtracted(document.c_str(), out.c_str()), 0);
    // A null document gives 0, the same answer as "not extracted", not an error code.
    EXPECT_EQ(LamivexOut_IsExtracted(nullptr, out.c_str()), 0);
}

TEST(OutputExports, DocumentFoldersCheckTheBufferFirst) {
    const char* places[] = {"a.psd", "sub/a.psd", "a.psb"};
    size_t needed = 0;
    // A null buffer reports the size needed: each folder followed by a zero byte, 2 + 6 + 6 = 14
    // for a, sub/a and a.psb.
    EXPECT_EQ(LamivexOut_DocumentFolders(places, 3, nullptr, 0, &needed, nullptr), LAMIVEX_BUFFER_TOO_SMALL);
    EXPECT_EQ(needed, std::string("a\0sub/a\0a.psb\0", 14).size());
    std::string folders(needed - 1, '#');
    // One byte short is refused too, and the buffer is checked before anything is written into it.
    EXPECT_EQ(LamivexOut_DocumentFolders(places, 3, folders.data(), folders.size(), nullptr, nullptr),
              LAMIVEX_BUFFER_TOO_SMALL);
    EXPECT_EQ(folders, std::string(needed - 1, '#'));  // nothing written
    folders.assign(needed, '#');
    int32_t renamed[3] = {9, 9, 9};
    ASSERT_EQ(LamivexOut_DocumentFolders(places, 3, folders.data(), folders.size(), nullptr, renamed), 0);
    EXPECT_EQ(folders, std::string("a\0sub/a\0a.psb\0", 14));
    // "a.psb" meets "a.psd" in the same folder, so only the third keeps its extension and is
    // marked renamed.
    EXPECT_EQ(std::vector<int32_t>(renamed, renamed + 3), (std::vector<int32_t>{0, 0, 1}));
    // No places and no buffer succeed, with 0 bytes needed.
    EXPECT_EQ(LamivexOut_DocumentFolders(nullptr, 0, nullptr, 0, &needed, nullptr), 0);
    EXPECT_EQ(needed, 0u);
    const char* absolute[] = {"/etc/a.psd"};
    // An absolute path is refused, just as places that climb out of the output folder are.
    EXPECT_EQ(LamivexOut_DocumentFolders(absolute, 1, nullptr, 0, &needed, nullptr),
              LAMIVEX_INVALID_ARGUMENT);
    EXPECT_EQ(LamivexOut_DocumentFolders(places, -1, nullptr, 0, &needed, nullptr), LAMIVEX_INVALID_ARGUMENT);
}

TEST(OutputExports, Words) {
    EXPECT_STREQ(LamivexOut_ResultText(LAMIVEX_WRITE_FAILED), "cannot write the file");
    // Result codes shared with the document library give the same text from both.
    EXPECT_STREQ(LamivexOut_ResultText(LAMIVEX_NOT_PSD), LamivexDoc_ResultText(LAMIVEX_NOT_PSD));
    EXPECT_STREQ(LamivexOut_KindName(LAMIVEX_KIND_TEXT), "type");
    EXPECT_STREQ(LamivexOut_KindName(-1), "unknown");
}

}  // namespace
