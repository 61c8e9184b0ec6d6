#include "format/DocumentBlocks.h"

#include <cstring>

std::vector<InfoBlock> ReadDocumentBlocks(const CZanBytes& area) {
    std::vector<InfoBlock> blocks;
    const CZanReader view(area.Data(), area.Size());
    uint64_t at = 0;
    while (area.Size() - at >= 12) {
        const uint8_t* p = area.Data() + at;
        if (std::memcmp(p, "8BIM", 4) != 0 && std::memcmp(p, "8B64", 4) != 0) break;
        InfoBlock block{};
        std::memcpy(block.key, p + 4, 4);
        const uint64_t length = area.Be32(at + 8);
        if (!view.TakeAt(at + 12, length, block.data)) break;
        blocks.push_back(block);
        // Writers pad the bytes to a multiple of 4; where the padding is missing the next signature
        // follows at once.
        const uint64_t next = at + 12 + length;
        const uint64_t padded = next + (4 - length % 4) % 4;
        at = padded <= area.Size() && area.Size() - padded >= 4 &&
                     (std::memcmp(area.Data() + padded, "8BIM", 4) == 0 ||
                      std::memcmp(area.Data() + padded, "8B64", 4) == 0)
                 ? padded
                 : next;
    }
    return blocks;
}
