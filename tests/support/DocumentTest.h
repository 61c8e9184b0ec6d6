// Helpers shared by the document interface's tests: documents opened from built bytes, layers, images.
#ifndef LAMIVEX_TESTS_DOCUMENTTEST_H
#define LAMIVEX_TESTS_DOCUMENTTEST_H

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "PsdBuilder.h"
#include "TempFiles.h"
#include "lamivexdoc.h"

namespace psdtest {

struct DocCloser {
    void operator()(LamivexDoc* doc) const { LamivexDoc_Close(doc); }
};
using DocPtr = std::unique_ptr<LamivexDoc, DocCloser>;

// An open attempt: the document (null on failure), the code and the message.
struct Opened {
    DocPtr doc;
    int32_t code = -1;
    std::string message;
};

// Opens bytes from memory; the bytes must outlive the document.
inline Opened OpenBytes(const Bytes& bytes, int32_t maxDimension = 30001) {
    Opened o;
    LamivexDoc* doc = nullptr;
    LamivexError error{};
    o.code = LamivexDoc_OpenMemory(bytes.data(), bytes.size(), maxDimension, &doc, &error);
    o.doc.reset(doc);
    if (o.code != LAMIVEX_OK) o.message = error.message;
    return o;
}

inline Opened OpenPath(const char* path, int32_t maxDimension = 30001) {
    Opened o;
    LamivexDoc* doc = nullptr;
    LamivexError error{};
    o.code = LamivexDoc_OpenFile(path, maxDimension, &doc, &error);
    o.doc.reset(doc);
    if (o.code != LAMIVEX_OK) o.message = error.message;
    return o;
}

// Composite options with their size set and every other field 0.
inline LamivexCompositeOptions SizedCompositeOptions() {
    LamivexCompositeOptions options{};
    options.size = sizeof options;
    return options;
}

inline LamivexLayer LayerOf(const LamivexDoc* doc, int32_t index) {
    LamivexLayer layer{};
    EXPECT_EQ(LamivexDoc_GetLayer(doc, index, &layer), LAMIVEX_OK) << "layer " << index;
    return layer;
}

inline int32_t LayerCountOf(const LamivexDoc* doc) {
    LamivexDocInfo info{};
    EXPECT_EQ(LamivexDoc_GetInfo(doc, &info), LAMIVEX_OK);
    return info.layerCount;
}

struct Image {
    int32_t code = -1;
    std::string message;
    LamivexRect rect{};
    std::vector<uint8_t> pixels;
};

// Decodes layer index (negative: the merged image) into a buffer of exactly its size.
inline Image DecodeOf(LamivexDoc* doc, int32_t index, uint32_t options = LAMIVEX_RGBA) {
    Image image;
    LamivexRect bounds{};
    if (index >= 0) {
        bounds = LayerOf(doc, index).bounds;
    } else {
        LamivexDocInfo info{};
        LamivexDoc_GetInfo(doc, &info);
        bounds = LamivexRect{0, 0, info.width, info.height};
    }
    image.pixels.assign(static_cast<size_t>(LamivexDoc_ImageSize(&bounds)), 0x5A);
    LamivexError error{};
    image.code = index >= 0 ? LamivexDoc_DecodeLayer(doc, index, options, image.pixels.data(),
                                                     image.pixels.size(), &image.rect, &error)
                            : LamivexDoc_DecodeMerged(doc, options, image.pixels.data(), image.pixels.size(),
                                                      &image.rect, &error);
    if (image.code != LAMIVEX_OK) image.message = error.message;
    return image;
}

// A section divider block: type 1 open folder, 2 closed folder, 3 end marker; with a blend key when
// one is given.
inline Bytes DividerBlock(uint32_t type, const std::string& blendKey = "") {
    Bytes data;
    Put32(data, type);
    if (!blendKey.empty()) {
        PutText(data, "8BIM");
        PutText(data, blendKey);
    }
    return InfoBlock("lsct", data);
}

using Rgba = std::array<int, 4>;

// A composite of a whole document: its code, message, canvas (filled with 0x5A first, so that bytes the
// composite leaves untouched show), rectangle and report.
struct CompositeResult {
    int32_t code = -1;
    std::string message;
    std::vector<uint8_t> pixels;
    LamivexRect rect{};
    LamivexCompositeReport report{};
    Rgba At(size_t i) const {
        return {pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2], pixels[4 * i + 3]};
    }
};

inline CompositeResult CompositeOf(const Bytes& bytes, const LamivexCompositeOptions* options = nullptr) {
    CompositeResult r;
    Opened o = OpenBytes(bytes);
    EXPECT_EQ(o.code, LAMIVEX_OK) << o.message;
    if (o.code != LAMIVEX_OK) return r;
    LamivexDocInfo info{};
    LamivexDoc_GetInfo(o.doc.get(), &info);
    r.pixels.assign(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4, 0x5A);
    LamivexError error{};
    r.code = LamivexDoc_Composite(o.doc.get(), options, r.pixels.data(), r.pixels.size(), &r.rect, &r.report,
                                  &error);
    if (r.code != LAMIVEX_OK) r.message = error.message;
    return r;
}

// A layer over r of one straight colour with its alpha (red, green, blue, alpha), stored raw.
inline Layer SolidLayer(const Rect& r, const Rgba& c, const std::string& name = "pixels") {
    const int32_t w = r.Width(), h = r.Height();
    return LayerAt(r,
                   {RawChannel(-1, Flat(w, h, static_cast<uint8_t>(c[3]))),
                    RawChannel(0, Flat(w, h, static_cast<uint8_t>(c[0]))),
                    RawChannel(1, Flat(w, h, static_cast<uint8_t>(c[1]))),
                    RawChannel(2, Flat(w, h, static_cast<uint8_t>(c[2])))},
                   name);
}

}  // namespace psdtest

#endif
