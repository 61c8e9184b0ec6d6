// Prints, for each document named, what the document interface answers when every function is asked
// in one fixed order: the open, the document and every layer's description, each layer decoded with
// and without its mask and at 16 bits, each mask, every channel's description and native plane, the
// merged image at 8 and 16 bits, its channels and three composites; for an image its rectangle
// and the CRC-32 of its bytes, for a failure its code and message. The JavaScript tests
// (js/test/parity.test.mjs) ask the WebAssembly build the same questions in the same order and compare
// the lines. Documents are opened from memory, as the package opens them.
//
//   lamivex_web_reference FILE...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lamivexdoc.h"

namespace {

// Images above this are not decoded (a line says so): hostile files may describe planes of gigabytes,
// which the tests need not allocate. The JavaScript side keeps the same bound.
constexpr uint64_t kLargestImage = uint64_t{256} << 20;

uint32_t Crc32(const std::vector<uint8_t>& bytes) {
    static uint32_t table[256];
    if (table[1] == 0) {
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[n] = c;
        }
    }
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Text on one line: backslash and line breaks escaped.
std::string OneLine(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\\') {
            out += "\\\\";
        } else if (*p == '\n') {
            out += "\\n";
        } else if (*p == '\r') {
            out += "\\r";
        } else {
            out += *p;
        }
    }
    return out;
}

// A blend key as lamivex info prints it: printable ASCII but the backslash kept, other bytes as \xNN.
std::string KeyText(const char* key) {
    std::string out;
    for (int i = 0; i < 4 && key[i] != '\0'; ++i) {
        const auto byte = static_cast<unsigned char>(key[i]);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        out += byte >= 0x20 && byte < 0x7F && byte != '\\' ? std::string(1, key[i]) : std::string(escaped);
    }
    return out;
}

std::string RectText(const LamivexRect& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// "<code> <rect> <crc>", or the code and the message on failure; size is the buffer to decode into,
// of bytesPerPixel a pixel. Returns the code, -1 when the image is too large to be decoded.
template <typename Decode>
int32_t Image(const std::string& what, uint64_t size, uint32_t bytesPerPixel, Decode decode) {
    if (size > kLargestImage) {
        std::printf("%s skipped %llu\n", what.c_str(), static_cast<unsigned long long>(size));
        return -1;
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(size));
    LamivexRect rect{};
    LamivexError error{};
    const int32_t code = decode(pixels.empty() ? nullptr : pixels.data(), pixels.size(), &rect, &error);
    if (code != LAMIVEX_OK) {
        std::printf("%s %d %s\n", what.c_str(), code, OneLine(error.message).c_str());
        return code;
    }
    pixels.resize(static_cast<size_t>(LamivexDoc_ImageSize(&rect) / 4 * bytesPerPixel));
    std::printf("%s 0 %s %08x\n", what.c_str(), RectText(rect).c_str(), Crc32(pixels));
    return code;
}

// Every channel of layer index (or the merged image): its description and its native plane.
void Channels(LamivexDoc* doc, int32_t index) {
    const int32_t count = LamivexDoc_GetChannelCount(doc, index);
    std::printf("channels %d %d\n", index, count);
    for (int32_t k = 0; k < count; ++k) {
        LamivexChannel c{};
        c.size = sizeof c;
        LamivexDoc_GetChannel(doc, index, k, &c);
        std::printf("channel %d %d %d %d %d %s %d %llu %s\n", index, k, c.id, c.kind, c.compression,
                    RectText(c.rect).c_str(), c.depth, static_cast<unsigned long long>(c.planeSize),
                    OneLine(c.name).c_str());
        const std::string what = "plane " + std::to_string(index) + " " + std::to_string(k);
        if (c.planeSize > kLargestImage) {
            std::printf("%s skipped %llu\n", what.c_str(), static_cast<unsigned long long>(c.planeSize));
            continue;
        }
        std::vector<uint8_t> plane(static_cast<size_t>(c.planeSize));
        LamivexError error{};
        const int32_t code = LamivexDoc_DecodeChannel(doc, index, k, plane.empty() ? nullptr : plane.data(),
                                                      plane.size(), &error);
        if (code != LAMIVEX_OK)
            std::printf("%s %d %s\n", what.c_str(), code, OneLine(error.message).c_str());
        else
            std::printf("%s 0 %08x\n", what.c_str(), Crc32(plane));
    }
}

void Layers(LamivexDoc* doc, const LamivexDocInfo& info) {
    for (int32_t i = 0; i < info.layerCount; ++i) {
        LamivexLayer l;
        LamivexDoc_GetLayer(doc, i, &l);
        const LamivexMask& m = l.mask;
        // The blend key (which may end in a space) and the name come last.
        std::printf(
            "layer %d %d %d %d %d %d %d %d %s %d %d %d %d %d %d %d %d %u %d %d %s %d %d %d %d %.17g %s %s\n",
            l.index, l.record, l.parent, l.depth, l.descendantCount, l.childCount, l.kind, l.groupOpen,
            RectText(l.bounds).c_str(), l.visible, l.effectiveVisible, l.opacity, l.fillOpacity, l.clipping,
            l.flags, l.layerId, l.groupId, l.features, m.present, m.enabled, RectText(m.rect).c_str(),
            m.defaultColor, m.flags, m.density, m.hasFeather, m.feather,
            OneLine(KeyText(l.blendMode).c_str()).c_str(), OneLine(l.name).c_str());
        const uint64_t size = l.kind == LAMIVEX_KIND_GROUP ? 0 : LamivexDoc_ImageSize(&l.bounds);
        for (const uint32_t options : {uint32_t{LAMIVEX_RGBA}, uint32_t{LAMIVEX_BGRA | LAMIVEX_IGNORE_MASK},
                                       uint32_t{LAMIVEX_RGBA16}}) {
            const uint32_t bytesPerPixel = options & LAMIVEX_RGBA16 ? 8 : 4;
            Image("pixels " + std::to_string(i) + " " + std::to_string(options), size / 4 * bytesPerPixel,
                  bytesPerPixel, [&](void* p, size_t n, LamivexRect* r, LamivexError* e) {
                      return LamivexDoc_DecodeLayer(doc, i, options, p, n, r, e);
                  });
        }
        const uint64_t maskSize = m.present ? LamivexDoc_ImageSize(&m.rect) / 4 : 0;
        Image("mask " + std::to_string(i), maskSize, 1,
              [&](void* p, size_t n, LamivexRect* r, LamivexError* e) {
                  return LamivexDoc_DecodeMask(doc, i, p, n, r, e);
              });
        Channels(doc, i);
    }
}

// The document as stored; on white in BGRA with the top-most layer hidden; the first group alone. A
// composite's report follows it when it succeeds.
void Composites(LamivexDoc* doc, const LamivexDocInfo& info) {
    const uint64_t size = uint64_t(uint32_t(info.width)) * uint32_t(info.height) * 4;
    LamivexCompositeOptions sized{};
    sized.size = sizeof sized;
    std::vector<LamivexCompositeOptions> variants(2, sized);
    const int32_t top = info.layerCount - 1;
    variants[1].flags = LAMIVEX_COMPOSITE_BGRA | LAMIVEX_COMPOSITE_BACKGROUND;
    variants[1].background[0] = variants[1].background[1] = variants[1].background[2] = 255;
    variants[1].hide = &top;
    variants[1].hideCount = info.layerCount > 0 ? 1 : 0;
    for (int32_t i = 0; i < info.layerCount; ++i) {
        LamivexLayer l;
        LamivexDoc_GetLayer(doc, i, &l);
        if (l.kind != LAMIVEX_KIND_GROUP) continue;
        LamivexCompositeOptions group = sized;
        group.flags = LAMIVEX_COMPOSITE_GROUP;
        group.group = i;
        variants.push_back(group);
        break;
    }
    for (size_t v = 0; v < variants.size(); ++v) {
        LamivexCompositeReport report{};
        const int32_t code = Image("composite " + std::to_string(v), size, 4,
                                   [&](void* p, size_t n, LamivexRect* r, LamivexError* e) {
                                       return LamivexDoc_Composite(doc, &variants[v], p, n, r, &report, e);
                                   });
        if (code == LAMIVEX_OK)
            std::printf("report %d %s\n", report.layersDrawn, OneLine(report.summary).c_str());
    }
}

void Document(const char* path) {
    std::printf("file %s\n", OneLine(path).c_str());
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path, "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    } else {
        std::perror(path);
        std::exit(2);
    }
    LamivexDoc* doc = nullptr;
    LamivexError error{};
    const int32_t code = LamivexDoc_OpenMemory(bytes.data(), bytes.size(), 30001, &doc, &error);
    if (code != LAMIVEX_OK) {
        std::printf("open %d %s\n", code, OneLine(error.message).c_str());
        return;
    }
    LamivexDocInfo info;
    LamivexDoc_GetInfo(doc, &info);
    LamivexFormat format{};
    format.size = sizeof format;
    LamivexDoc_GetFormat(doc, &format);
    std::printf("open 0 %d %d %d %d %d %d %d %d %d\n", info.width, info.height, info.channels,
                info.layerCount, info.recordCount, info.merged, format.version, format.colorMode,
                format.depth);
    Layers(doc, info);
    const uint64_t area = uint64_t(uint32_t(info.width)) * uint32_t(info.height);
    Image("merged", area * 4, 4, [&](void* p, size_t n, LamivexRect* r, LamivexError* e) {
        return LamivexDoc_DecodeMerged(doc, LAMIVEX_RGBA, p, n, r, e);
    });
    Image("merged16", area * 8, 8, [&](void* p, size_t n, LamivexRect* r, LamivexError* e) {
        return LamivexDoc_DecodeMerged(doc, LAMIVEX_RGBA16, p, n, r, e);
    });
    Channels(doc, LAMIVEX_MERGED_IMAGE);
    Composites(doc, info);
    LamivexDoc_Close(doc);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    for (int a = 1; a < argc; ++a)
        Document(argv[a]);
    return 0;
}
