// What the document keeps of each layer: its record, user mask and channel table.
#ifndef LAMIVEX_LAYERRECORD_H
#define LAMIVEX_LAYERRECORD_H

#include <cstdint>
#include <vector>

#include "file/ZanReader.h"
#include "lvx/Rect.h"

struct ChannelEntry {
    int16_t id;       // 0 red, 1 green, 2 blue, -1 transparency, -2 user mask, -3 real user mask
    uint64_t length;  // stored bytes of the channel, its 2-byte compression code included
    uint64_t at = 0;  // offset of its compression code: the stored lengths of the channels before it
};

struct LayerMask {
    lvx::RECT rect;
    uint8_t defaultColor;
    uint8_t flags;  // bit 1 set: the mask is disabled

    bool Enabled() const { return (flags & 0x02) == 0; }
};

// An additional information block of a layer record: its key and its data, proven inside the file.
struct InfoBlock {
    char key[4];
    CZanBytes data;

    bool Is(const char* k) const {
        return key[0] == k[0] && key[1] == k[1] && key[2] == k[2] && key[3] == k[3];
    }
};

struct LayerRecord {
    lvx::RECT bounds;
    int16_t channelCount;  // as stored; 0 or less means no channel entries
    char blendMode[4];
    uint8_t opacity;
    uint8_t clipping;
    uint8_t flags;  // bit 1 set: the layer is hidden
    uint32_t extraLength;
    char name[68];
    int32_t groupId;
    uint64_t channelsAt;  // offset of the first channel's compression code
    LayerMask mask;
    std::vector<ChannelEntry> channels;
    // What only the document interface reads: the whole stored name, the whole mask data and every
    // additional information block, each proven inside the file.
    CZanBytes pascalName;
    CZanBytes maskData;
    CZanBytes blendingRanges;
    std::vector<InfoBlock> blocks;
};

// The real user mask's rectangle (channel -3), from mask data of 36 bytes or more; empty without.
lvx::RECT RealMaskRect(const LayerRecord& record);

#endif
