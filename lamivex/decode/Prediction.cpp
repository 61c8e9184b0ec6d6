#include <cstring>

#include "decode/Inflate.h"
#include "decode/NativeSamples.h"

void UndoPrediction(uint8_t* data, uint64_t width, uint64_t rows, int depth, uint8_t* scratch) {
    if (width == 0) return;
    if (depth == 8) {
        for (uint64_t y = 0; y < rows; ++y) {
            uint8_t* row = data + y * width;
            for (uint64_t x = 1; x < width; ++x)
                row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
        }
    } else if (depth == 16) {
        // The words turned to host order first (a vector loop), then summed along the row.
        for (uint64_t y = 0; y < rows; ++y) {
            uint8_t* row = data + y * width * 2;
            SwapInPlace<uint16_t>(row, width);
            uint16_t previous;
            std::memcpy(&previous, row, 2);
            for (uint64_t x = 1; x < width; ++x) {
                uint16_t v;
                std::memcpy(&v, row + 2 * x, 2);
                previous = static_cast<uint16_t>(previous + v);
                std::memcpy(row + 2 * x, &previous, 2);
            }
        }
    } else if (depth == 32) {
        const uint64_t bytes = width * 4;
        for (uint64_t y = 0; y < rows; ++y) {
            uint8_t* row = data + y * bytes;
            for (uint64_t x = 1; x < bytes; ++x)
                row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
            // Plane b holds byte b (most significant first) of every sample of the row: each sample is
            // put together in host order.
            const uint8_t* p0 = row;
            const uint8_t* p1 = row + width;
            const uint8_t* p2 = row + 2 * width;
            const uint8_t* p3 = row + 3 * width;
            for (uint64_t x = 0; x < width; ++x) {
                const uint32_t v =
                    uint32_t{p0[x]} << 24 | uint32_t{p1[x]} << 16 | uint32_t{p2[x]} << 8 | p3[x];
                std::memcpy(scratch + 4 * x, &v, 4);
            }
            std::memcpy(row, scratch, bytes);
        }
    }
}
