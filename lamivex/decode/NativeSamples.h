// Stored rows and native samples at a document's depth. Stored samples are big-endian: 1 bit (eight
// pixels a byte, the first in the high bit), 8, 16 or 32 bits (IEEE float). Native samples are what the
// document interface hands out: the same values in host order, uint8_t, uint16_t or float, and 1-bit
// data one byte a pixel, 0 or 1 (1 is black, as stored).
#ifndef LAMIVEX_DECODE_NATIVESAMPLES_H
#define LAMIVEX_DECODE_NATIVESAMPLES_H

#include <cmath>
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

// Big-endian words to host order and back (the same swap). One loop for the common case of a row turned
// around where it lies and one for distinct buffers, so that the compiler vectorises both: a loop over
// two pointers that may be equal runs one sample at a time.
template <typename Word>
inline Word SwapWord(Word v) {
    if constexpr (sizeof(Word) == 2)
        return static_cast<Word>(v << 8 | v >> 8);
    else
        return (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
}

template <typename Word>
inline void SwapInPlace(uint8_t* p, uint64_t n) {
    for (uint64_t x = 0; x < n; ++x) {
        Word v;
        std::memcpy(&v, p + sizeof(Word) * x, sizeof(Word));
        v = SwapWord(v);
        std::memcpy(p + sizeof(Word) * x, &v, sizeof(Word));
    }
}

template <typename Word>
inline void SwapCopy(const uint8_t* __restrict in, uint8_t* __restrict out, uint64_t n) {
    for (uint64_t x = 0; x < n; ++x) {
        Word v;
        std::memcpy(&v, in + sizeof(Word) * x, sizeof(Word));
        v = SwapWord(v);
        std::memcpy(out + sizeof(Word) * x, &v, sizeof(Word));
    }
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
            if (in == out)
                SwapInPlace<uint16_t>(out, n);
            else
                SwapCopy<uint16_t>(in, out, n);
            break;
        case 32:
            if (in == out)
                SwapInPlace<uint32_t>(out, n);
            else
                SwapCopy<uint32_t>(in, out, n);
            break;
        default:
            if (in != out) std::memcpy(out, in, n);
    }
}

// n native samples of a depth of 8, 16 or 32 bits as 8-bit levels; out may be in. 16 bits rounded
// (v x 255 / 65535), floats clamped to 0..1 (NaN as 0) and rounded.
inline void ToLevels(const uint8_t* in, uint64_t n, int depth, uint8_t* out) {
    if (depth == 16) {
        for (uint64_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, in + 2 * i, 2);
            out[i] = static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535);
        }
    } else if (depth == 32) {
        for (uint64_t i = 0; i < n; ++i) {
            float v;
            std::memcpy(&v, in + 4 * i, 4);
            const float unit = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
            out[i] = static_cast<uint8_t>(std::lround(unit * 255.0f));
        }
    } else if (in != out) {
        std::memcpy(out, in, n);
    }
}

#endif
