// AlphaBlend's arithmetic over a run of bytes: 16 bytes at a time in 16-bit lanes, the few bytes
// left over one at a time through the scalar functions of Blend.h, which give the same values.
#include <cstring>

#include "Blend.h"
#include "PixelFormat.h"

// Where the target has no vector registers (32-bit x86 without SSE), GCC warns that vector return
// values change the calling convention; these helpers are internal and inlined, so no call made
// across a library boundary passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace lvx::gdi {

namespace {

// Vector types of the compiler (GCC and Clang), so one source serves every target: with the
// x86-64 baseline (SSE2) each operation below is one instruction.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Words8 __attribute__((vector_size(16)));

constexpr size_t kVectorBytes = 16;

inline Words8 broadcast(uint32_t v) {
    return Words8{} + static_cast<uint16_t>(v);
}

inline Bytes16 load(const uint8_t* p) {
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(uint8_t* p, Bytes16 v) {
    std::memcpy(p, &v, sizeof v);
}

// Bytes 0-7 and 8-15 widened to 16-bit lanes (little-endian lane order).
inline Words8 lowHalf(Bytes16 v) {
    return reinterpret_cast<Words8>(
        __builtin_shufflevector(v, Bytes16{}, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
}
inline Words8 highHalf(Bytes16 v) {
    return reinterpret_cast<Words8>(
        __builtin_shufflevector(v, Bytes16{}, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
}

// The low byte of every lane of two vectors, in order; each lane holds at most 255.
inline Bytes16 narrow(Words8 lo, Words8 hi) {
    return __builtin_shufflevector(reinterpret_cast<Bytes16>(lo), reinterpret_cast<Bytes16>(hi), 0, 2, 4, 6,
                                   8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
}

// floor(t / 255) for 0 <= t <= 65152 (every t the blends form), without a division.
inline Words8 divide255(Words8 t) {
    return (t + 1 + (t >> 8)) >> 8;
}

// 255 for a lane above 255, the lane otherwise; lanes hold at most 510, so t >> 8 is 0 or 1.
inline Words8 saturate(Words8 t) {
    return t | (Words8{} - (t >> 8));
}

// The premultiplied blend of two pixels held in 16-bit lanes (lanes 3 and 7 are the alphas).
inline Words8 blendTwoPremultiplied(Words8 src, Words8 dst, Words8 alpha) {
    const Words8 scaledSrc = divide255(src * alpha + 127);
    const Words8 srcAlpha = __builtin_shufflevector(scaledSrc, scaledSrc, 3, 3, 3, 3, 7, 7, 7, 7);
    return saturate(scaledSrc + divide255(dst * (255 - srcAlpha) + 127));
}

}  // namespace

void blendRowConstant(uint8_t* dst, const uint8_t* src, size_t bytes, uint32_t alpha) {
    const Words8 a = broadcast(alpha), rest = broadcast(255 - alpha);
    size_t i = 0;
    for (; i + kVectorBytes <= bytes; i += kVectorBytes) {
        const Bytes16 s = load(src + i), d = load(dst + i);
        const Words8 lo = divide255(lowHalf(s) * a + lowHalf(d) * rest + 127);
        const Words8 hi = divide255(highHalf(s) * a + highHalf(d) * rest + 127);
        store(dst + i, narrow(lo, hi));
    }
    for (; i < bytes; ++i)
        dst[i] = blendConstant(src[i], dst[i], alpha);
}

void blendRowPremultiplied(uint8_t* dst, const uint8_t* src, size_t pixels, uint32_t alpha) {
    const Words8 a = broadcast(alpha);
    const size_t bytes = pixels * kPixelBytes;
    size_t i = 0;
    for (; i + kVectorBytes <= bytes; i += kVectorBytes) {
        const Bytes16 s = load(src + i), d = load(dst + i);
        const Words8 lo = blendTwoPremultiplied(lowHalf(s), lowHalf(d), a);
        const Words8 hi = blendTwoPremultiplied(highHalf(s), highHalf(d), a);
        store(dst + i, narrow(lo, hi));
    }
    for (; i < bytes; i += kPixelBytes) {
        const uint32_t sa = scale(src[i + kAlpha], alpha);
        for (int k = 0; k < kPixelBytes; ++k)
            dst[i + k] = blendPremultiplied(scale(src[i + k], alpha), dst[i + k], sa);
    }
}

}  // namespace lvx::gdi
