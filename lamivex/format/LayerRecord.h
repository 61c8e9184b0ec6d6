// What the document keeps of each layer: its record, user mask and channel table.
#ifndef LAMIVEX_LAYERRECORD_H
#define LAMIVEX_LAYERRECORD_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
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

    // The block of key, the last where several have it (what the writer meant last), or nullptr.
    const InfoBlock* Block(const char* key) const {
        const InfoBlock* found = nullptr;
        for (const InfoBlock& block : blocks)
            if (block.Is(key)) found = &block;
        return found;
    }
    bool HasAnyBlock(std::initializer_list<const char*> keys) const {
        for (const char* key : keys)
            if (Block(key) != nullptr) return true;
        return false;
    }
    // The index in channels of the entry of id, the last where several have it (the one read), or -1.
    int64_t ChannelIndex(int16_t id) const {
        int64_t found = -1;
        for (std::size_t k = 0; k < channels.size(); ++k)
            if (channels[k].id == id) found = static_cast<int64_t>(k);
        return found;
    }
    bool HasChannel(int16_t id) const { return ChannelIndex(id) >= 0; }
};

// The real user mask's rectangle (channel -3), from mask data of 36 bytes or more; empty without.
lvx::RECT RealMaskRect(const LayerRecord& record);

#endif
