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

// A buffer for an image of rect (4 bytes a pixel, or 8 with wide): its size when it has at most
// maxPixels pixels, else a smaller one (at least a byte, so that a null buffer is not what is refused).
// Exactly that size, left uninitialised: a write past it is one the sanitizers see, and a decode must
// not depend on what the memory held.
struct Buffer {
    Buffer(const LamivexRect& rect, uint64_t maxPixels, bool wide = false) {
        const uint64_t size = LamivexDoc_ImageSize(&rect) * (wide ? 2 : 1);
        fits = LamivexDoc_ImageSize(&rect) <= maxPixels * 4;
        given = fits ? static_cast<size_t>(size) : static_cast<size_t>(std::min<uint64_t>(size - 1, 4096));
        bytes.reset(new uint8_t[std::max<size_t>(given, 1)]);
    }
    std::unique_ptr<uint8_t[]> bytes;
    size_t given;
    bool fits;
};

// One composite that must succeed or fail with a code of kCompositeCodes (or exactly `wrong` for a
// wrong argument), with its message.
std::string OneComposite(LamivexDoc* doc, const LamivexCompositeOptions* options, Buffer& buffer,
                         const LamivexDocInfo& info, int32_t wrong = 0) {
    LamivexError error{};
    LamivexRect rect{};
    LamivexCompositeReport report{};
    const int32_t code =
        LamivexDoc_Composite(doc, options, buffer.bytes.get(), buffer.given, &rect, &report, &error);
    if (wrong != 0) {
        if (code != wrong) return "a wrong composite argument gave " + std::to_string(code);
    } else if (!kCompositeCodes.count(code)) {
        return "compositing gave " + std::to_string(code);
    }
    if (code == LAMIVEX_OK && !buffer.fits) return "a composite larger than its buffer";
    if (code != LAMIVEX_OK && !GoodMessage(error, code)) return "a composite failure without its message";
    if (code == LAMIVEX_OK && (std::memchr(report.summary, 0, sizeof report.summary) == nullptr ||
                               report.layersDrawn < 0 || report.layersDrawn > info.layerCount))
        return "a bad composite report";
    return "";
}

// The composites: the whole document as it is; in BGRA on a colour with half the visible layers
// hidden and every hidden one shown; each of the first groups alone on a colour, the hidden layers
// shown; one layer both hidden and shown; then wrong arguments, each refused with its code.
std::string CheckComposite(LamivexDoc* doc, const LamivexDocInfo& info, uint64_t maxPixels) {
    Buffer buffer(LamivexRect{0, 0, info.width, info.height}, maxPixels);
    std::vector<int32_t> hide, show, groups;
    int32_t notGroup = -1;
    for (int32_t i = 0; i < info.layerCount; ++i) {
        LamivexLayer layer{};
        LamivexDoc_GetLayer(doc, i, &layer);
        (layer.visible ? hide : show).push_back(i);
        if (layer.kind == LAMIVEX_KIND_GROUP && groups.size() < 3) groups.push_back(i);
        if (layer.kind != LAMIVEX_KIND_GROUP && notGroup < 0) notGroup = i;
    }
    if (std::string problem = OneComposite(doc, nullptr, buffer, info); !problem.empty()) return problem;
    LamivexCompositeOptions sized{};
    sized.size = sizeof sized;
    LamivexCompositeOptions o = sized;
    o.flags = LAMIVEX_COMPOSITE_BGRA | LAMIVEX_COMPOSITE_BACKGROUND;
    o.background[1] = 200;
    o.hide = hide.data();
    o.hideCount = static_cast<int32_t>(hide.size() / 2);
    o.show = show.data();
    o.showCount = static_cast<int32_t>(show.size());
    if (std::string problem = OneComposite(doc, &o, buffer, info); !problem.empty()) return problem;
    for (int32_t g : groups) {
        LamivexCompositeOptions alone = o;
        alone.flags = LAMIVEX_COMPOSITE_RGBA | LAMIVEX_COMPOSITE_GROUP | LAMIVEX_COMPOSITE_BACKGROUND;
        alone.group = g;
        alone.hideCount = 0;
        if (std::string problem = OneComposite(doc, &alone, buffer, info); !problem.empty()) return problem;
    }
    if (info.layerCount > 0) {
        const int32_t both = info.layerCount / 2;
        LamivexCompositeOptions twice = sized;
        twice.hide = &both;
        twice.hideCount = 1;
        twice.show = &both;
        twice.showCount = 1;
        if (std::string problem = OneComposite(doc, &twice, buffer, info); !problem.empty()) return problem;
    }
    // Wrong arguments: an unknown flag, a negative count, a count without its list, an index out of
    // range in a list and as the group, a group that is not one, a record whose size was not set.
    const int32_t outside[] = {-1, info.layerCount};
    std::vector<std::pair<LamivexCompositeOptions, int32_t>> wrong(6, {sized, LAMIVEX_INVALID_ARGUMENT});
    wrong[0].first.flags = 0x80000000u;
    wrong[1].first.showCount = -1;
    wrong[2].first.hideCount = 2;
    wrong[3].first.hide = outside;
    wrong[3].first.hideCount = 2;
    wrong[3].second = LAMIVEX_BAD_INDEX;
    wrong[4].first.flags = LAMIVEX_COMPOSITE_GROUP;
    wrong[4].first.group = info.layerCount;
    wrong[4].second = LAMIVEX_BAD_INDEX;
    wrong[5].first.flags = LAMIVEX_COMPOSITE_GROUP;
    wrong[5].first.group = notGroup;
    if (notGroup < 0) wrong.pop_back();
    wrong.push_back({LamivexCompositeOptions{}, LAMIVEX_INVALID_ARGUMENT});
    for (const auto& [options, code] : wrong)
        if (std::string problem = OneComposite(doc, &options, buffer, info, code); !problem.empty())
            return problem;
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

std::string Check(LamivexDoc* doc, uint64_t maxPixels) {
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
        Buffer buffer(bounds, maxPixels);
        Buffer wide(bounds, maxPixels / 2, true);
        for (uint32_t options : {uint32_t{LAMIVEX_RGBA}, uint32_t{LAMIVEX_BGRA},
                                 uint32_t{LAMIVEX_IGNORE_MASK}, uint32_t{LAMIVEX_BGRA | LAMIVEX_IGNORE_MASK},
                                 uint32_t{LAMIVEX_BGRA | LAMIVEX_COLOR_MANAGED}, uint32_t{LAMIVEX_RGBA16},
                                 uint32_t{LAMIVEX_RGBA16 | LAMIVEX_IGNORE_MASK | LAMIVEX_COLOR_MANAGED}}) {
            LamivexRect rect{};
            // The merged image has no mask: its orders and depths suffice.
            if (i < 0 && (options & LAMIVEX_IGNORE_MASK) != 0) continue;
            Buffer& into = (options & LAMIVEX_RGBA16) != 0 ? wide : buffer;
            const int32_t code =
                i < 0 ? LamivexDoc_DecodeMerged(doc, options, into.bytes.get(), into.given, &rect, &error)
                      : LamivexDoc_DecodeLayer(doc, i, options, into.bytes.get(), into.given, &rect, &error);
            if (!kDecodeCodes.count(code))
                return "decoding image " + std::to_string(i) + " gave " + std::to_string(code);
            if (code == LAMIVEX_OK && !into.fits) return "an image larger than its buffer decoded";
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
            if (channel.planeSize > maxPixels * 4) continue;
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
        const int32_t code = LamivexDoc_DecodeMask(doc, i, buffer.bytes.get(), buffer.given, &rect, &error);
        if (!kDecodeCodes.count(code))
            return "decoding mask " + std::to_string(i) + " gave " + std::to_string(code);
        if (code == LAMIVEX_OK && LamivexDoc_ImageSize(&rect) / 4 > buffer.given)
            return "a mask overran its buffer";
    }
    LamivexLayer beyond{};
    if (LamivexDoc_GetLayer(doc, info.layerCount, &beyond) != LAMIVEX_BAD_INDEX)
        return "a layer beyond the count";
    return CheckComposite(doc, info, maxPixels);
}

}  // namespace

std::string ExerciseDocumentInterface(const uint8_t* data, size_t size, uint64_t maxPixels) {
    const int32_t maxDimension = MaxDimensionOf(data, size);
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
    std::string problem = Check(doc, maxPixels);
    if (problem.empty()) {
        LamivexDocInfo info{};
        LamivexDoc_GetInfo(doc, &info);
        problem = CheckStructures(doc, info, bytes);
    }
    LamivexDoc_Close(doc);
    return problem;
}
