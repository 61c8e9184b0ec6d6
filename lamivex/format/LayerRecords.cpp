// The layer records of the layer info: bounds, channel table, blend data, mask, names.
#include <algorithm>
#include <cstring>

#include "format/LamivexDocument.h"
#include "lamivex.h"

namespace {
constexpr size_t kMaxName = 67;
constexpr size_t kMaskFields = 18;  // rectangle, default colour, flags
}  // namespace

void CLamivex::ReadLayerRecords() {
    // The count was read, and its sign dropped, when the sections were located.
    layers.resize(static_cast<size_t>(layerCount));
    const uint8_t* p = Advance(layerInfo, 6);

    for (size_t i = 0; i < layers.size(); ++i) {
        LayerRecord& record = layers[i];
        const auto layer = static_cast<int32_t>(i);
        Reading("the layer record", layer);
        record.bounds = ReadRect(p);
        record.channelCount = static_cast<int16_t>(Read16(p + 16));
        const uint8_t* q = Advance(p, 18);
        for (int16_t j = 0; j < record.channelCount; ++j) {
            const CZanBytes entry = Bytes(q, 6);
            record.channels.push_back(ChannelEntry{static_cast<int16_t>(entry.Be16(0)), entry.Be32(2)});
            q += 6;
        }

        const CZanBytes blend = Bytes(q, 16);
        if (std::memcmp(blend.Data(), "8BIM", 4) != 0) Damaged("the blend signature is not \"8BIM\"");
        std::memcpy(record.blendMode, blend.Data() + 4, 4);
        record.opacity = blend.At(8);
        record.clipping = blend.At(9);
        record.flags = blend.At(10);
        record.extraLength = blend.Be32(12);
        q += 16;

        Reading("the mask data", layer);
        ReadLayerMask(q, record.mask);
        record.maskData = Bytes(q + 4, Read32(q));
        q = Advance(q, 4 + uint64_t{Read32(q)});
        Reading("the blending ranges", layer);
        const uint8_t* ranges = q;
        q = Advance(q, 4 + uint64_t{Read32(q)});
        record.blendingRanges = Bytes(ranges + 4, Read32(ranges));

        Reading("the layer name", layer);
        const uint8_t nameLength = Read8(q);
        const size_t kept = std::min<size_t>(nameLength, kMaxName);
        std::memcpy(record.name, Bytes(q + 1, kept).Data(), kept);
        record.name[kept] = '\0';
        record.pascalName = Bytes(q + 1, nameLength);
        q = Advance(q, (uint64_t{nameLength} + 4) & ~uint64_t{3});

        Reading("the additional layer information", layer);
        p = ReadAdditionalInfo(q, record);
    }
    channelDataStart = p;
}

void CLamivex::ReadLayerMask(const uint8_t* lengthField, LayerMask& mask) const {
    const uint32_t length = Read32(lengthField);
    if (length == 0) return;
    // A short mask block reads as if the missing fields were 0: the present bytes are copied into a
    // zeroed record of our own, which is read directly.
    uint8_t fields[kMaskFields] = {};
    const size_t present = std::min<size_t>(length, kMaskFields);
    std::memcpy(fields, Bytes(lengthField + 4, present).Data(), present);
    mask.rect = LoadRect(fields);
    mask.defaultColor = fields[16];
    mask.flags = fields[17];
}

const uint8_t* CLamivex::ReadAdditionalInfo(const uint8_t* position, LayerRecord& record) const {
    const uint8_t* q = position;
    // Fewer than four bytes left cannot hold a signature: the walk ends there, and whatever reads at
    // that position next checks its own extent.
    while (FileEnd() - q >= 4 && std::memcmp(q, "8BIM", 4) == 0) {
        CheckRange(q, 12);
        const uint32_t length = Read32(q + 8);
        if (std::memcmp(q + 4, "luni", 4) == 0) ReadUnicodeName(q + 12, record.name);
        InfoBlock block{};
        std::memcpy(block.key, q + 4, 4);
        const uint8_t* data = q + 12;
        q = Advance(q, 12 + uint64_t{length});
        CheckPosition(q);
        block.data = Bytes(data, length);
        record.blocks.push_back(block);
    }
    return q;
}

void CLamivex::ReadUnicodeName(const uint8_t* countField, char* name) const {
    const uint32_t count = Read32(countField);
    const size_t k = std::min<size_t>(count, kMaxName);
    const CZanBytes units = Bytes(countField + 4, 2 * uint64_t{k});
    size_t i = 0;
    for (; i < k; ++i) {
        const uint16_t u = units.Be16(2 * i);
        if (u == 0) {
            name[i] = '\0';
            return;
        }
        if (u > 255) return;
        name[i] = static_cast<char>(u);
    }
    name[i] = '\0';
}
