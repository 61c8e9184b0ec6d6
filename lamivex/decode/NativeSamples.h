// Stored rows and native samples at a document's depth. Stored samples are big-endian: 1 bit (eight
// pixels a byte, the first in the high bit), 8, 16 or 32 bits (IEEE float). Native samples are what the
// document interface hands out: the same values in host order, uint8_t, uint16_t or float, and 1-bit
// data one byte a pixel, 0 or 1 (1 is black, as stored).
#ifndef LAMIVEX_DECODE_NATIVESAMPLES_H
#define LAMIVEX_DECODE_NATIVESAMPLES_H

#include <cstdint>
#include <cstring>

// Bytes of a stored row of width samples.
inline uint64_t StoredRowBytes(int64_t width, int depth) {
    if (width <= 0) return 0;
    const auto w = static_cast<uint64_t>(width);
    return depth == 1 ? (w + 7) / 8 : w * static_cast<uint64_t>(depth / 8);
}

// Bytes of a native row of width samples.
inline uint64_t NativeRowBytes(int64_t width, int depth) {
    if (width <= 0) return 0;
    const auto w = static_cast<uint64_t>(width);
    return depth == 1 ? w : w * static_cast<uint64_t>(depth / 8);
}

// The n samples of a stored row at in as native samples at out. in and out may be the same memory,
// but for 1-bit data.
inline void ToNative(const uint8_t* in, uint8_t* out, uint64_t n, int depth) {
    switch (depth) {
        case 1:
            for (uint64_t x = 0; x < n; ++x)
                out[x] = static_cast<uint8_t>(in[x >> 3] >> (7 - (x & 7)) & 1);
            break;
        case 16:
            for (uint64_t x = 0; x < n; ++x) {
                const auto v = static_cast<uint16_t>(in[2 * x] << 8 | in[2 * x + 1]);
                std::memcpy(out + 2 * x, &v, 2);
            }
            break;
        case 32:
            for (uint64_t x = 0; x < n; ++x) {
                const uint32_t v = uint32_t{in[4 * x]} << 24 | uint32_t{in[4 * x + 1]} << 16 |
                                   uint32_t{in[4 * x + 2]} << 8 | in[4 * x + 3];
                std::memcpy(out + 4 * x, &v, 4);
            }
            break;
        default:
            if (in != out) std::memcpy(out, in, n);
    }
}

#endif
