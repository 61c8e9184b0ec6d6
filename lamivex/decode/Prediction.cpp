#include <cstring>

#include "decode/Inflate.h"

void UndoPrediction(uint8_t* data, uint64_t width, uint64_t rows, int depth, uint8_t* scratch) {
    if (width == 0) return;
    if (depth == 8) {
        for (uint64_t y = 0; y < rows; ++y) {
            uint8_t* row = data + y * width;
            for (uint64_t x = 1; x < width; ++x)
                row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
        }
    } else if (depth == 16) {
        for (uint64_t y = 0; y < rows; ++y) {
            uint8_t* row = data + y * width * 2;
            uint32_t previous = uint32_t{row[0]} << 8 | row[1];
            for (uint64_t x = 1; x < width; ++x) {
                const uint32_t v = (previous + (uint32_t{row[2 * x]} << 8 | row[2 * x + 1])) & 0xFFFF;
                row[2 * x] = static_cast<uint8_t>(v >> 8);
                row[2 * x + 1] = static_cast<uint8_t>(v);
                previous = v;
            }
        }
    } else if (depth == 32) {
        const uint64_t bytes = width * 4;
        for (uint64_t y = 0; y < rows; ++y) {
            uint8_t* row = data + y * bytes;
            for (uint64_t x = 1; x < bytes; ++x)
                row[x] = static_cast<uint8_t>(row[x] + row[x - 1]);
            // Plane b holds byte b (most significant first) of every sample of the row.
            for (uint64_t x = 0; x < width; ++x)
                for (uint64_t b = 0; b < 4; ++b)
                    scratch[4 * x + b] = row[b * width + x];
            std::memcpy(row, scratch, bytes);
        }
    }
}
