// Where each layer's channel data begins, the compression check, and the scratch buffer's size.
#include <algorithm>

#include "decode/PixelMath.h"
#include "format/LamivexDocument.h"
#include "lamivexdoc.h"

void CLamivex::LocateChannelData() {
    Reading("the layers' channel data");
    CheckPosition(channelDataStart);
    // Offsets, not pointers: channel lengths of a damaged file may lead past the mapping, and only the
    // compression codes that are actually read must lie inside it.
    uint64_t offset = reader.OffsetOf(channelDataStart);
    for (size_t i = 0; i < layers.size(); ++i) {
        LayerRecord& record = layers[i];
        Reading("the channel data", static_cast<int32_t>(i));
        record.channelData = offset <= reader.Size() ? reader.Start() + offset : nullptr;
        for (const ChannelEntry& channel : record.channels) {
            if (offset + 2 > reader.Size()) OutOfFile(offset + 2);
            const uint16_t compression = Read16(reader.Start() + offset);
            if (compression > 1)
                throw CException{LAMIVEX_COMPRESSION, nullptr, static_cast<int32_t>(i), 0, compression};
            offset += channel.length;
        }
    }
}

// The buffer must hold every plane a later decode can produce: the merged image's, and for each layer
// its bounds (channels -1 and up) and its mask rectangle (channel -2). Channels below -2 are never
// decoded. Areas are 64-bit; a plane larger than maxPixels (at most LAMIVEX_MAX_PLANE_AREA, the most a
// 32-bit sized buffer can receive) is refused here, before anything is allocated for it, so that a
// damaged rectangle cannot ask for gigabytes.
void CLamivex::SizeScratchBuffer(uint64_t maxPixels) {
    const auto refuse = [&](int64_t area, const char* part, int32_t layer) {
        if (static_cast<uint64_t>(area) > maxPixels)
            throw CException{LAMIVEX_PLANE_TOO_LARGE, part, layer, static_cast<uint64_t>(area)};
    };
    int64_t area = int64_t{header.width} * header.height;
    refuse(area, "the canvas", -1);
    for (size_t i = 0; i < layers.size(); ++i) {
        const LayerRecord& record = layers[i];
        for (const ChannelEntry& channel : record.channels) {
            const int64_t plane = channel.id >= -1   ? Area(record.bounds)
                                  : channel.id == -2 ? Area(record.mask.rect)
                                                     : 0;
            refuse(plane, channel.id >= -1 ? "the image" : "the mask", static_cast<int32_t>(i));
            area = std::max(area, plane);
        }
    }
    decomp.SetBufferSize(area);
}

void CLamivex::SizePlanStore() {
    size_t most = header.channelCount;
    for (const LayerRecord& record : layers)
        most = std::max(most, record.channels.size());
    planStore.resize(most);
}
