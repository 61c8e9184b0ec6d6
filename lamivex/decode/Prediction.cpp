#include <cstring>

#include "decode/Inflate.h"
#include "decode/NativeSamples.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// A row of big-endian 16-bit deltas turned into host-order samples where it lies: each word swapped,
// then summed along the row. With SSE2 eight words at a time in one pass: swapped, summed within the
// vector in three shifted adds, then lifted by the last sum of the vector before.
void UndoPrediction16(uint8_t* row, uint64_t width) {
    uint64_t x = 0;
    uint16_t previous = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_setzero_si128();
    for (; x + 8 <= width; x += 8) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 2 * x));
        v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi16(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi16(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + 2 * x), v);
        const __m128i last = _mm_shufflehi_epi16(v, 0xFF);  // word 7 in words 4..7
        carry = _mm_unpackhi_epi64(last, last);
    }
    previous = static_cast<uint16_t>(_mm_cvtsi128_si32(carry));
#endif
    for (; x < width; ++x) {
        uint16_t v;
        std::memcpy(&v, row + 2 * x, 2);
        previous = static_cast<uint16_t>(previous + SwapWord(v));
        std::memcpy(row + 2 * x, &previous, 2);
    }
}

// A row of 8-bit deltas summed along the row where it lies; with SSE2 sixteen bytes a step, as above.
void UndoPrediction8(uint8_t* row, uint64_t width) {
    uint64_t x = 0;
    uint8_t previous = 0;
#if defined(__SSE2__)
    __m128i carry = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 1));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 2));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi8(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi8(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), v);
        __m128i last = _mm_srli_si128(v, 15);  // byte 15 in byte 0, then in every byte
        last = _mm_unpacklo_epi8(last, last);
        last = _mm_unpacklo_epi16(last, last);
        carry = _mm_shuffle_epi32(last, 0);
    }
    previous = static_cast<uint8_t>(_mm_cvtsi128_si32(carry));
#endif
    for (; x < width; ++x)
        row[x] = previous = static_cast<uint8_t>(previous + row[x]);
}

}  // namespace

void UndoPrediction(uint8_t* data, uint64_t width, uint64_t rows, int depth, uint8_t* scratch) {
    if (width == 0) return;
    if (depth == 8) {
        for (uint64_t y = 0; y < rows; ++y)
            UndoPrediction8(data + y * width, width);
    } else if (depth == 16) {
        for (uint64_t y = 0; y < rows; ++y)
            UndoPrediction16(data + y * width * 2, width);
    } else if (depth == 32) {
        const uint64_t bytes = width * 4;
        for (uint64_t y = 0; y < rows; ++y) {
            uint8_t* row = data + y * bytes;
            UndoPrediction8(row, bytes);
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
