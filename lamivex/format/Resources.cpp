#include "format/Resources.h"

#include "format/TextDecoding.h"

int ColorChannels(const PsdHeader& header) {
    switch (header.colorMode) {
        case 3:
        case 9:
            return 3;
        case 4:
            return 4;
        case 7:
            return header.channelCount;
        default:
            return 1;
    }
}

bool MergedTransparency(const PsdFile& file) {
    if (file.header.channelCount <= ColorChannels(file.header)) return false;
    return file.storedLayerCount < 0 || file.GlobalBlock("Mtrn") != nullptr ||
           file.GlobalBlock("Mt16") != nullptr || file.GlobalBlock("Mt32") != nullptr;
}

std::vector<std::string> ExtraChannelNames(const PsdFile& file) {
    std::vector<std::string> names;
    if (const ImageResource* unicode = file.Resource(1045)) {
        const CZanBytes& d = unicode->data;
        for (uint64_t at = 0; d.Size() - at >= 4;) {
            const uint64_t count = d.Be32(at);
            if (count > (d.Size() - at - 4) / 2) break;
            CZanBytes units;
            CZanReader(d.Data() + at + 4, 2 * count).TakeAt(0, 2 * count, units);
            names.push_back(Utf16BeToUtf8(units, count));
            at += 4 + 2 * count;
        }
        return names;
    }
    if (const ImageResource* pascal = file.Resource(1006)) {
        const CZanBytes& d = pascal->data;
        for (uint64_t at = 0; at < d.Size();) {
            const uint64_t n = d.At(at);
            if (n > d.Size() - at - 1) break;
            CZanBytes text;
            CZanReader(d.Data() + at + 1, n).TakeAt(0, n, text);
            names.push_back(PascalNameToUtf8(text));
            at += 1 + n;
        }
    }
    return names;
}

std::vector<uint8_t> SpotChannels(const PsdFile& file) {
    std::vector<uint8_t> spot;
    // 1077: a version, then 13 bytes a channel (colour space, colour, opacity, mode); 1007: 14 bytes a
    // channel (the same, and a pad byte). Mode 2 is a spot colour.
    uint64_t at = 4, size = 13;
    const ImageResource* info = file.Resource(1077);
    if (info == nullptr) {
        info = file.Resource(1007);
        at = 0;
        size = 14;
    }
    if (info == nullptr) return spot;
    for (const CZanBytes& d = info->data; at + 13 <= d.Size(); at += size)
        spot.push_back(d.At(at + 12) == 2);
    return spot;
}

CZanBytes IccProfile(const PsdFile& file) {
    const ImageResource* icc = file.Resource(1039);
    return icc != nullptr ? icc->data : CZanBytes();
}

namespace {

int32_t SignedResource(const PsdFile& file, uint16_t id, int32_t otherwise) {
    const ImageResource* r = file.Resource(id);
    if (r == nullptr || r->data.Size() < 4) return otherwise;
    return static_cast<int32_t>(r->data.Be32(0));
}

}  // namespace

int32_t GlobalAngle(const PsdFile& file) {
    return SignedResource(file, 1037, 120);
}

int32_t GlobalAltitude(const PsdFile& file) {
    return SignedResource(file, 1049, 30);
}
