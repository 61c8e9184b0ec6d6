#include "DocumentHarness.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lamivexdoc.h"

namespace {

const std::set<int32_t> kOpenCodes = {100, 301, 303, 305, 306, 307, 308, 312, 313, 314, 315, 316};
// 1: the RGBA of a mode or depth the interleaved decode does not serve.
const std::set<int32_t> kDecodeCodes = {0, 1, 303, 310, 316, 317, 320};
const std::set<int32_t> kChannelCodes = {0, 303, 310, 314, 316, 317, 320};
const std::set<int32_t> kCompositeCodes = {0, 1, 303, 310, 316, 317, 319, 320};

bool ValidUtf8(const char* s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0) {
        const int extra = *p < 0x80             ? 0
                          : (*p & 0xE0) == 0xC0 ? 1
                          : (*p & 0xF0) == 0xE0 ? 2
                          : (*p & 0xF8) == 0xF0 ? 3
                                                : -1;
        if (extra < 0) return false;
        for (int k = 1; k <= extra; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += extra + 1;
    }
    return true;
}

// A message is present, ends inside its record and is UTF-8.
bool GoodMessage(const LamivexError& error, int32_t code) {
    return error.code == code && std::memchr(error.message, 0, sizeof error.message) != nullptr &&
           error.message[0] != '\0' && ValidUtf8(error.message);
}

// The composite: the whole document, in BGRA on a colour with every other layer hidden and the hidden
// ones shown, and each group alone (the first few), into a buffer of the canvas's size, left
// uninitialised; a damaged layer that is drawn fails with its code and a message.
std::string CheckComposite(LamivexDoc* doc, const LamivexDocInfo& info, size_t maxBufferBytes) {
    const LamivexRect canvas{0, 0, info.width, info.height};
    const uint64_t size = LamivexDoc_ImageSize(&canvas);
    const bool fits = size <= maxBufferBytes;
    const size_t given = fits ? static_cast<size_t>(size) : maxBufferBytes;
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[given]);
    LamivexCompositeOptions sized{};
    sized.size = sizeof sized;
    std::vector<LamivexCompositeOptions> runs(2, sized);
    std::vector<int32_t> hide, show, groups;
    for (int32_t i = 0; i < info.layerCount; ++i) {
        LamivexLayer layer{};
        LamivexDoc_GetLayer(doc, i, &layer);
        (layer.visible ? hide : show).push_back(i);
        if (layer.kind == LAMIVEX_KIND_GROUP && groups.size() < 3) groups.push_back(i);
    }
    runs[1].flags = LAMIVEX_COMPOSITE_BGRA | LAMIVEX_COMPOSITE_BACKGROUND;
    runs[1].background[1] = 200;
    runs[1].hide = hide.data();
    runs[1].hideCount = static_cast<int32_t>(hide.size() / 2);
    runs[1].show = show.data();
    runs[1].showCount = static_cast<int32_t>(show.size());
    for (int32_t g : groups) {
        runs.push_back(sized);
        runs.back().flags = LAMIVEX_COMPOSITE_GROUP;
        runs.back().group = g;
    }
    for (const LamivexCompositeOptions& options : runs) {
        LamivexError error{};
        LamivexRect rect{};
        LamivexCompositeReport report{};
        const int32_t code = LamivexDoc_Composite(doc, &options, buffer.get(), given, &rect, &report, &error);
        if (!kCompositeCodes.count(code)) return "compositing gave " + std::to_string(code);
        if (code == LAMIVEX_OK && !fits) return "a composite larger than its buffer";
        if (code != LAMIVEX_OK && !GoodMessage(error, code)) return "a composite failure without its message";
        if (code == LAMIVEX_OK && (std::memchr(report.summary, 0, sizeof report.summary) == nullptr ||
                                   report.layersDrawn < 0 || report.layersDrawn > info.layerCount))
            return "a bad composite report";
    }
    return "";
}

// The file's structures: every block (of each layer and of the document) and every resource lies inside
// the document's bytes, and reading each as JSON gives text or a refusal with its message.
std::string CheckStructures(LamivexDoc* doc, const LamivexDocInfo& info, const std::vector<uint8_t>& bytes) {
    const auto inside = [&](const uint8_t* data, uint64_t size) {
        return size == 0 || (data >= bytes.data() && size <= bytes.size() &&
                             static_cast<uint64_t>(data - bytes.data()) <= bytes.size() - size);
    };
    std::string text(1 << 16, '\0');
    // "" when the structure reads as UTF-8 text of the length given, or is refused with a message.
    const auto read = [&](int32_t kind, const char* key, int32_t id, const uint8_t* data,
                          uint64_t size) -> std::string {
        LamivexError error{};
        uint64_t length = 0;
        const int32_t code =
            LamivexDoc_StructureJson(kind, key, id, data, size, text.data(), text.size(), &length, &error);
        if (code == LAMIVEX_OK)
            return ValidUtf8(text.c_str()) && length == std::strlen(text.c_str()) ? ""
                                                                                  : "text that is not UTF-8";
        if ((code == 303 || code == 316 || code == 317 || code == 318) && GoodMessage(error, code)) return "";
        return "code " + std::to_string(code) + " with the message \"" +
               std::string(error.message,
                           std::find(error.message, error.message + sizeof error.message, '\0')) +
               "\"";
    };
    for (int32_t i = -1; i < info.layerCount; ++i) {
        LamivexBlock block{};
        for (int32_t n = 0; LamivexDoc_GetBlock(doc, i, n, &block) == LAMIVEX_OK; ++n) {
            if (!inside(block.data, block.size)) return "a block outside the document";
            const std::string problem = read(LAMIVEX_STRUCTURE_BLOCK, block.key, 0, block.data, block.size);
            if (!problem.empty()) return "reading a block: " + problem;
        }
    }
    LamivexResource resource{};
    for (int32_t n = 0; LamivexDoc_GetResource(doc, n, &resource) == LAMIVEX_OK; ++n) {
        if (!inside(resource.data, resource.size) || !ValidUtf8(resource.name))
            return "a resource outside the document";
        const std::string problem =
            read(LAMIVEX_STRUCTURE_RESOURCE, nullptr, resource.id, resource.data, resource.size);
        if (!problem.empty()) return "reading resource " + std::to_string(resource.id) + ": " + problem;
    }
    return "";
}

std::string Check(LamivexDoc* doc, size_t maxBufferBytes) {
    LamivexDocInfo info{};
    if (LamivexDoc_GetInfo(doc, &info) != LAMIVEX_OK) return "LamivexDoc_GetInfo failed";
    if (info.layerCount < 0 || info.layerCount > info.recordCount)
        return "layer count above the record count";
    LamivexError error{};
    for (int32_t i = -1; i < info.layerCount; ++i) {
        LamivexRect bounds{0, 0, info.width, info.height};
        if (i >= 0) {
            LamivexLayer layer{};
            if (LamivexDoc_GetLayer(doc, i, &layer) != LAMIVEX_OK) return "LamivexDoc_GetLayer failed";
            if (layer.index != i || layer.name == nullptr || !ValidUtf8(layer.name))
                return "a bad layer name";
            if (layer.parent >= info.layerCount || (layer.parent >= 0 && layer.parent <= i))
                return "a parent that does not follow its layer";
            if (layer.descendantCount < 0 || layer.descendantCount > i) return "descendants out of range";
            if (layer.effectiveVisible && !layer.visible) return "effectively visible while hidden";
            bounds = layer.bounds;
        }
        const uint64_t size = LamivexDoc_ImageSize(&bounds);
        const bool fits = size <= maxBufferBytes;
        // Exactly the size given, left uninitialised: a write past it is one the sanitizers see, and a
        // decode must not depend on what the memory held.
        const size_t given = fits ? static_cast<size_t>(size) : maxBufferBytes;
        const std::unique_ptr<uint8_t[]> buffer(new uint8_t[given]);
        for (uint32_t options : {uint32_t{LAMIVEX_RGBA}, uint32_t{LAMIVEX_BGRA | LAMIVEX_IGNORE_MASK}}) {
            LamivexRect rect{};
            const int32_t code =
                i < 0
                    ? LamivexDoc_DecodeMerged(doc, options & LAMIVEX_BGRA, buffer.get(), given, &rect, &error)
                    : LamivexDoc_DecodeLayer(doc, i, options, buffer.get(), given, &rect, &error);
            if (!kDecodeCodes.count(code))
                return "decoding image " + std::to_string(i) + " gave " + std::to_string(code);
            if (code == LAMIVEX_OK && !fits) return "an image larger than its buffer decoded";
            if (code != LAMIVEX_OK && !GoodMessage(error, code))
                return "a decode failure without its message";
        }
        // Every channel as its native plane, into a buffer of exactly its size.
        const int32_t channels = LamivexDoc_GetChannelCount(doc, i < 0 ? LAMIVEX_MERGED_IMAGE : i);
        if (channels < 0) return "no channel count for image " + std::to_string(i);
        for (int32_t k = 0; k < channels; ++k) {
            LamivexChannel channel{};
            channel.size = sizeof channel;
            if (LamivexDoc_GetChannel(doc, i < 0 ? LAMIVEX_MERGED_IMAGE : i, k, &channel) != LAMIVEX_OK)
                return "no channel " + std::to_string(k) + " of image " + std::to_string(i);
            if (channel.planeSize > maxBufferBytes) continue;
            const std::unique_ptr<uint8_t[]> plane(new uint8_t[channel.planeSize ? channel.planeSize : 1]);
            const int32_t code =
                LamivexDoc_DecodeChannel(doc, i < 0 ? LAMIVEX_MERGED_IMAGE : i, k, plane.get(),
                                         static_cast<size_t>(channel.planeSize), &error);
            if (!kChannelCodes.count(code))
                return "decoding channel " + std::to_string(k) + " of image " + std::to_string(i) + " gave " +
                       std::to_string(code);
            if (code != LAMIVEX_OK && !GoodMessage(error, code))
                return "a channel failure without its message";
        }
        if (i < 0) continue;
        // The mask into a buffer of the layer image's size: too small a buffer is refused, never overrun.
        LamivexRect rect{};
        const int32_t code = LamivexDoc_DecodeMask(doc, i, buffer.get(), given, &rect, &error);
        if (!kDecodeCodes.count(code))
            return "decoding mask " + std::to_string(i) + " gave " + std::to_string(code);
        if (code == LAMIVEX_OK && LamivexDoc_ImageSize(&rect) / 4 > given) return "a mask overran its buffer";
    }
    LamivexLayer beyond{};
    if (LamivexDoc_GetLayer(doc, info.layerCount, &beyond) != LAMIVEX_BAD_INDEX)
        return "a layer beyond the count";
    return CheckComposite(doc, info, maxBufferBytes);
}

}  // namespace

std::string ExerciseDocumentInterface(const uint8_t* data, size_t size, size_t maxBufferBytes) {
    int32_t maxDimension = 30001;
    if (size >= 4) {
        const uint8_t* t = data + size - 4;
        maxDimension =
            static_cast<int32_t>(uint32_t{t[0]} << 24 | uint32_t{t[1]} << 16 | uint32_t{t[2]} << 8 | t[3]);
    }
    // A copy of exactly the input's size: a read past its end is one the sanitizers see.
    const std::vector<uint8_t> bytes(data, data + size);
    LamivexDoc* doc = nullptr;
    LamivexError error{};
    const int32_t opened = LamivexDoc_OpenMemory(bytes.data(), bytes.size(), maxDimension, &doc, &error);
    if (opened != LAMIVEX_OK) {
        if (!kOpenCodes.count(opened)) return "LamivexDoc_OpenMemory gave " + std::to_string(opened);
        if (doc != nullptr) return "a failed open gave a document";
        if (!GoodMessage(error, opened)) return "an open failure without its message";
        return "";
    }
    std::string problem = Check(doc, maxBufferBytes);
    if (problem.empty()) {
        LamivexDocInfo info{};
        LamivexDoc_GetInfo(doc, &info);
        problem = CheckStructures(doc, info, bytes);
    }
    LamivexDoc_Close(doc);
    return problem;
}
