// Fixed-width moves for the decoders' hot loops: 16-byte copies and fills, and the interleave of four
// planes into blue-green-red-alpha pixels. SSE2 is the baseline of every x86-64 compiler (GCC and MinGW
// alike), so those builds take the vector code; other targets get the plain loops, which give the same
// bytes.
#ifndef LAMIVEX_VECTORMOVES_H
#define LAMIVEX_VECTORMOVES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vec {

// 16 bytes from in to out; a constant-size memcpy is one unaligned vector load and store.
inline void Copy16(uint8_t* out, const uint8_t* in) {
    std::memcpy(out, in, 16);
}

// n bytes from in to out. With 16 bytes of room behind both in and out (inRoom, outRoom: bytes that may
// be read or written from in and out on), short runs take one vector move that overruns the run; the
// overrun stays inside the room, and what lies beyond the run is written again by the next run. Without
// room the moves are exact: full blocks, then a last block that overlaps the one before.
inline void CopyRun(uint8_t* out, const uint8_t* in, size_t n, size_t inRoom, size_t outRoom) {
    if (n <= 16 && inRoom >= 16 && outRoom >= 16) {
        Copy16(out, in);
        return;
    }
    if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16)
            Copy16(out + i, in + i);
        Copy16(out + n - 16, in + n - 16);
        return;
    }
    std::memcpy(out, in, n);
}

#if defined(__SSE2__)
using Fill = __m128i;
inline Fill Splat(uint8_t v) {
    return _mm_set1_epi8(static_cast<char>(v));
}
inline void Store16(uint8_t* out, Fill v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}
#else
struct Fill {
    uint8_t bytes[16];
};
inline Fill Splat(uint8_t v) {
    Fill f;
    std::memset(f.bytes, v, 16);
    return f;
}
inline void Store16(uint8_t* out, const Fill& v) {
    std::memcpy(out, v.bytes, 16);
}
#endif

// n copies of value at out; the same room rule as CopyRun, for out alone.
inline void FillRun(uint8_t* out, uint8_t value, size_t n, size_t outRoom) {
    const Fill v = Splat(value);
    if (n <= 16 && outRoom >= 16) {
        Store16(out, v);
        return;
    }
    if (n >= 16) {
        for (size_t i = 0; i + 16 < n; i += 16)
            Store16(out + i, v);
        Store16(out + n - 16, v);
        return;
    }
    std::memset(out, value, n);
}

// A hint that the bytes at p will be read soon. It never faults, so it may name bytes past the end of the
// file; a target without the instruction ignores it.
inline void Prefetch(const void* p) {
#if defined(__SSE2__)
    _mm_prefetch(static_cast<const char*>(p), _MM_HINT_T0);
#else
    (void)p;
#endif
}

// n pixels b[i], g[i], r[i], a[i] at out. stream: the output will not be read again soon (it is much
// larger than the cache), so whole aligned blocks bypass the cache instead of reading every line first.
inline void Interleave(uint8_t* __restrict out, const uint8_t* __restrict b, const uint8_t* __restrict g,
                       const uint8_t* __restrict r, const uint8_t* __restrict a, size_t n, bool stream) {
    size_t i = 0;
    const auto pixel = [&](size_t k) {
        out[4 * k + 0] = b[k];
        out[4 * k + 1] = g[k];
        out[4 * k + 2] = r[k];
        out[4 * k + 3] = a[k];
    };
#if defined(__SSE2__)
    constexpr size_t kAhead = 1024;
    // Non-temporal stores need 16-byte aligned addresses: pixels are written one by one until the output
    // is aligned, which a 4-byte aligned buffer reaches within three pixels.
    const bool aligned = stream && reinterpret_cast<uintptr_t>(out) % 4 == 0;
    if (aligned) {
        for (; i < n && reinterpret_cast<uintptr_t>(out + 4 * i) % 16 != 0; ++i)
            pixel(i);
    }
    auto block = [&](auto store) {
        for (; i + 16 <= n; i += 16) {
            // Raw planes come straight from the mapped file, four streams at once: fetching ahead keeps
            // their reads going across page boundaries, where the hardware prefetcher stops.
            if (i % 64 == 0 && i + kAhead < n) {
                Prefetch(b + i + kAhead);
                Prefetch(g + i + kAhead);
                Prefetch(r + i + kAhead);
                Prefetch(a + i + kAhead);
            }
            const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + i));
            const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + i));
            const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i bgLow = _mm_unpacklo_epi8(vb, vg), bgHigh = _mm_unpackhi_epi8(vb, vg);
            const __m128i raLow = _mm_unpacklo_epi8(vr, va), raHigh = _mm_unpackhi_epi8(vr, va);
            auto* o = reinterpret_cast<__m128i*>(out + 4 * i);
            store(o + 0, _mm_unpacklo_epi16(bgLow, raLow));
            store(o + 1, _mm_unpackhi_epi16(bgLow, raLow));
            store(o + 2, _mm_unpacklo_epi16(bgHigh, raHigh));
            store(o + 3, _mm_unpackhi_epi16(bgHigh, raHigh));
        }
    };
    if (aligned) {
        block([](__m128i* p, __m128i v) { _mm_stream_si128(p, v); });
        _mm_sfence();
    } else {
        block([](__m128i* p, __m128i v) { _mm_storeu_si128(p, v); });
    }
#else
    (void)stream;
#endif
    for (; i < n; ++i)
        pixel(i);
}

}  // namespace vec

#endif
