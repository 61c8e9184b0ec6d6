// Location of the file's sections and validation of its header.
#include <algorithm>
#include <cstring>

#include "format/LamivexDocument.h"
#include "lamivex.h"

namespace {
constexpr uint32_t kHardDimensionLimit = 30001;
constexpr uint16_t kRgb = 3;
}  // namespace

// Each position is labelled with the part that begins there, so that a file ending before it is told
// what it lacks.
void CLamivex::LocateSections() {
    Reading("the file header");
    fileStart = reader.Start();
    CheckPosition(fileStart);
    colorModeData = Advance(fileStart, 26);
    Reading("the colour mode data");
    CheckPosition(colorModeData);
    imageResources = Advance(colorModeData, 4 + uint64_t{Read32(colorModeData)});
    Reading("the image resources");
    CheckPosition(imageResources);
    layerAndMaskInfo = Advance(imageResources, 4 + uint64_t{Read32(imageResources)});
    Reading("the layer and mask information");
    CheckPosition(layerAndMaskInfo);
    const uint32_t length = Read32(layerAndMaskInfo);
    imageData = Advance(layerAndMaskInfo, 4 + uint64_t{length});
    Reading("the merged image data");
    CheckPosition(imageData);
    if (length == 0) {
        layerCount = 0;
        return;
    }
    Reading("the layer information");
    layerInfo = Advance(layerAndMaskInfo, 4);
    CheckPosition(layerInfo);
    globalLayerMaskInfo = Advance(layerInfo, 4 + uint64_t{Read32(layerInfo)});
    CheckPosition(globalLayerMaskInfo);
    layerCountField = Advance(layerInfo, 4);
    CheckPosition(layerCountField);
    const auto stored = static_cast<int16_t>(Read16(layerCountField));
    // -32768 has no positive counterpart in 16 bits; no writer stores it.
    if (stored == INT16_MIN) Damaged("a layer count of -32768");
    layerCount = static_cast<int16_t>(stored < 0 ? -stored : stored);
}

void CLamivex::ValidateHeader(int32_t maxDimension) {
    Reading("the file header");
    CheckRange(fileStart, 26);
    const uint8_t* p = fileStart;
    std::memcpy(header.signature, p, 4);
    header.version = Read16(p + 4);
    std::memcpy(header.reserved, p + 6, 6);
    header.channelCount = Read16(p + 12);
    header.height = Read32(p + 14);
    header.width = Read32(p + 18);
    header.depth = Read16(p + 22);
    header.colorMode = Read16(p + 24);

    if (header.signature[0] != '8' || header.signature[1] != 'B' || header.signature[2] != 'P' ||
        header.signature[3] != 'S' || header.version != 1 || header.channelCount >= 24)
        throw CException{LAMIVEX_BAD_HEADER};
    const uint32_t limit = std::min(static_cast<uint32_t>(maxDimension), kHardDimensionLimit);
    if (header.height > limit || header.width > limit) throw CException{LAMIVEX_TOO_LARGE};
    if (header.depth != 8) throw CException{LAMIVEX_NOT_8BIT};
    if (header.colorMode != kRgb) throw CException{LAMIVEX_NOT_RGB};
}
