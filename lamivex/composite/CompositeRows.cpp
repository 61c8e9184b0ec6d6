#include "composite/CompositeRows.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "decode/VectorMoves.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace composite {

using blend::Div255;
using blend::Mode;
using blend::Mul;
using blend::RDiv;
using blend::RDivAlpha;

namespace {

// src from its pixel i on (planar rows).
SourceRow Shifted(const SourceRow& src, int64_t i) {
    return SourceRow{src.red + i, src.green + i, src.blue + i, 1, src.shape + i, 1};
}

inline uint8_t Byte(int32_t v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

// RDivAlpha(n, d) with the reciprocal of d already looked up, for the three channels of a pixel.
inline int32_t RDivBy(int32_t n, int32_t d, uint64_t reciprocal) {
    const int32_t sign = n >> 31;
    const auto q =
        static_cast<int32_t>((static_cast<uint64_t>(2 * ((n ^ sign) - sign) + d) * reciprocal) >> 32);
    return (q ^ sign) - sign;
}

// The ordinary step: As = mul(mul(shape, opacity), fill) and
//   Ar = Ab + As - mul(Ab, As),  Cm = Cs + (B - Cs) Ab / 255,  Cr = Cb + (Cm - Cb) As / Ar
// with every quotient rounded; the colour share As / Ar is taken with Ar already rounded (measured).
// Cm lies between Cs and B, and As <= Ar, so every result is a byte without clamping. Step is the
// source's byte step: 1 for a layer's planar rows, 4 for an RGBA surface.
template <Mode M, ptrdiff_t Step>
void Ordinary(uint8_t* dst, const SourceRow& src, int64_t n, const uint8_t* alpha) {
    constexpr bool kPlain = M == Mode::kNormal;
    const uint8_t* red = src.red;
    const uint8_t* green = src.green;
    const uint8_t* blue = src.blue;
    const uint8_t* shape = src.shape;
    for (int64_t i = 0; i < n; ++i, dst += 4, red += Step, green += Step, blue += Step, shape += Step) {
        const int32_t as = alpha[*shape];
        if (as == 0) continue;  // the backdrop stays (its colour is 0 where it is transparent)
        const int32_t ab = dst[3];
        const int32_t cs[3] = {*red, *green, *blue};
        if (ab == 0) {
            // Over transparency the source is kept as it is, whatever the mode.
            dst[0] = static_cast<uint8_t>(cs[0]);
            dst[1] = static_cast<uint8_t>(cs[1]);
            dst[2] = static_cast<uint8_t>(cs[2]);
            dst[3] = static_cast<uint8_t>(as);
            continue;
        }
        const int32_t cb[3] = {dst[0], dst[1], dst[2]};
        int32_t b[3] = {cs[0], cs[1], cs[2]};
        if constexpr (!kPlain) blend::Pixel<M>(cb, cs, b);
        if (ab == 255) {
            if (as == 255) {
                for (int k = 0; k < 3; ++k)
                    dst[k] = static_cast<uint8_t>(b[k]);
            } else {
                for (int k = 0; k < 3; ++k)
                    dst[k] = static_cast<uint8_t>(cb[k] + Div255((b[k] - cb[k]) * as));
            }
            continue;
        }
        const int32_t ar = ab + as - Mul(ab, as);
        const uint64_t reciprocal = blend::kHalfReciprocal[static_cast<size_t>(ar)];
        for (int k = 0; k < 3; ++k) {
            const int32_t cm = kPlain ? cs[k] : cs[k] + Div255((b[k] - cs[k]) * ab);
            dst[k] = static_cast<uint8_t>(cb[k] + RDivBy((cm - cb[k]) * as, ar, reciprocal));
        }
        dst[3] = static_cast<uint8_t>(ar);
    }
}

#if defined(__SSE2__)
// mul(a, b) in 32-bit lanes of 0..255 (multiply-add of the low 16 bits: the high halves are 0).
inline __m128i MulLanes(__m128i a, __m128i b) {
    const __m128i t = _mm_add_epi32(_mm_madd_epi16(a, b), _mm_set1_epi32(128));
    return _mm_srli_epi32(_mm_add_epi32(t, _mm_srli_epi32(t, 8)), 8);
}

// 1 / 2d in float lanes for d in 0..255 (1 where d = 0, where every numerator is 0): the estimate
// of rcpps (relative error below 1.5 * 2^-12) refined by one Newton step (below 2^-21 with its
// roundings), cheaper than a division.
inline __m128 HalfReciprocalLanes(__m128i d) {
    const __m128i twice = _mm_sub_epi32(_mm_add_epi32(d, d), _mm_cmpeq_epi32(d, _mm_setzero_si128()));
    const __m128 t = _mm_cvtepi32_ps(twice);
    const __m128 r = _mm_rcp_ps(t);
    return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(t, r)));
}

// RDiv(n, d) in 32-bit lanes for |n| <= 255 * 255 and d in 0..255 (d = 0 only where n = 0), with
// reciprocal = HalfReciprocalLanes(d). The quotient v = x / 2d of x = 2|n| + d < 2^17 is at most 255.5;
// x times the reciprocal is within 2e-4 of it, and adding 2^-10 (rounded within 7.7e-6) lands above a
// whole v but below the next whole number when v is not whole, since v then lies at least
// 1 / 2d >= 1.96e-3 below it: the truncation is floor(v) exactly (the tests check every pair).
inline __m128i RDivLanes(__m128i n, __m128i d, __m128 reciprocal) {
    const __m128i sign = _mm_srai_epi32(n, 31);
    const __m128i magnitude = _mm_sub_epi32(_mm_xor_si128(n, sign), sign);
    const __m128 x = _mm_cvtepi32_ps(_mm_add_epi32(_mm_add_epi32(magnitude, magnitude), d));
    const __m128i q = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(x, reciprocal), _mm_set1_ps(1.0f / 1024)));
    return _mm_sub_epi32(_mm_xor_si128(q, sign), sign);
}

// Four bytes at p as 32-bit lanes.
inline __m128i Widen4(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(v)), zero), zero);
}
#endif

// The normal step on planar rows, four pixels at a time without a branch: over transparency
// (Ab = 0) it gives the source, over an opaque backdrop Ar = 255, and where As = 0 the backdrop, as
// the step pixel by pixel does. Cr = Cb + (Cs - Cb) As / Ar is a byte without clamping.
void NormalLanes(uint8_t* dst, const SourceRow& src, int64_t n, const Blending& b) {
    int64_t i = 0;
#if defined(__SSE2__)
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i opacity = _mm_set1_epi32(b.opacity), fill = _mm_set1_epi32(b.fill);
    for (; i + 4 <= n; i += 4) {
        uint8_t* p = dst + 4 * i;
        const __m128i backdrop = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i as = MulLanes(MulLanes(Widen4(src.shape + i), opacity), fill);
        const __m128i ab = _mm_srli_epi32(backdrop, 24);
        const __m128i ar = _mm_sub_epi32(_mm_add_epi32(ab, as), MulLanes(ab, as));
        const __m128 reciprocal = HalfReciprocalLanes(ar);
        __m128i out = _mm_slli_epi32(ar, 24);
        const uint8_t* colour[3] = {src.red + i, src.green + i, src.blue + i};
        for (int c = 0; c < 3; ++c) {
            const __m128i cb = _mm_and_si128(_mm_srli_epi32(backdrop, 8 * c), byte);
            const __m128i change = _mm_madd_epi16(_mm_sub_epi32(Widen4(colour[c]), cb), as);
            const __m128i cr = _mm_add_epi32(cb, RDivLanes(change, ar, reciprocal));
            out = _mm_or_si128(out, _mm_slli_epi32(cr, 8 * c));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), out);
    }
#endif
    if (i < n) Ordinary<Mode::kNormal, 1>(dst + 4 * i, Shifted(src, i), n - i, b.alpha);
}

// A plain normal layer (opacity and fill 255) in blocks of 16 pixels: a transparent block leaves the
// backdrop, an opaque one replaces it whatever it holds (Ar = 255 and Cr = Cs exactly), and only the
// others take the step pixel by pixel. Real layers are mostly one or the other.
void NormalBlocks(uint8_t* dst, const SourceRow& src, int64_t n, const Blending& b) {
    constexpr int64_t kBlock = 16;
    const auto all = [](const uint8_t* p, uint64_t value) {
        uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 8, 8);
        return a == value && b == value;
    };
    int64_t i = 0;
    while (i < n) {
        if (n - i < kBlock) {
            NormalLanes(dst + 4 * i, Shifted(src, i), n - i, b);
            return;
        }
        const uint8_t* shape = src.shape + i;
        if (all(shape, 0)) {
            i += kBlock;
            continue;
        }
        if (all(shape, ~uint64_t{0})) {
            int64_t j = i + kBlock;
            while (n - j >= kBlock && all(src.shape + j, ~uint64_t{0}))
                j += kBlock;
            vec::Interleave(dst + 4 * i, src.red + i, src.green + i, src.blue + i, shape,
                            static_cast<size_t>(j - i), b.stream);
            i = j;
            continue;
        }
        NormalLanes(dst + 4 * i, Shifted(src, i), kBlock, b);
        i += kBlock;
    }
}

// The source of a fill-inside mode pulled towards the mode's neutral colour by f; hard mix becomes a
// contrast ramp that steepens to its threshold as f reaches 255.
template <Mode M>
inline int32_t BlendAtFill(int32_t b, int32_t s, int32_t f) {
    if constexpr (M == Mode::kHardMix) {
        if (f >= 255) return blend::Channel<M>(b, s);
        return std::clamp(RDiv(255 * b - f * (255 - s), 255 - f), 0, 255);
    } else {
        constexpr int32_t kNeutral = blend::Neutral(M);
        return blend::Channel<M>(b, kNeutral + Div255((s - kNeutral) * f));
    }
}

// Fill inside the blend: over the backdrop's covered part the blend at fill replaces it by the
// coverage k; over its transparent part the plain source adds k x fill. With transparency shapes off
// the layer's own transparency joins the fill instead of the coverage.
template <Mode M>
void FillInside(uint8_t* dst, const SourceRow& src, int64_t n, const Blending& bl) {
    for (int64_t i = 0; i < n; ++i, dst += 4) {
        const int32_t s = src.shape[i * src.shapeStep];
        const uint8_t* color[3] = {src.red + i * src.colorStep, src.green + i * src.colorStep,
                                   src.blue + i * src.colorStep};
        const int32_t k = bl.transparencyShapes ? Mul(s, bl.opacity) : bl.opacity;
        const int32_t f = bl.transparencyShapes ? bl.fill : Mul(s, bl.fill);
        const int32_t ab = dst[3];
        const int32_t cover = Mul(k, f);
        const int32_t ar = ab + Mul(255 - ab, cover);
        for (int c = 0; c < 3; ++c) {
            const int32_t cb = dst[c], cs = *color[c];
            const int32_t b = BlendAtFill<M>(cb, cs, f);
            const int32_t change = ab * k * (b - cb) + (255 - ab) * cover * (cs - cb);
            dst[c] = ar > 0 ? Byte(cb + RDiv(change, 255 * ar)) : 0;
        }
        dst[3] = static_cast<uint8_t>(ar);
    }
}

// Clipped: As as above, then
//   Cm = Cs + (B - Cs) Ab / shape,  A' = Ab + (shape - Ab) As / 255,  C' = Cb + (Cm - Cb) shape As / (255 A')
template <Mode M>
void Clipped(uint8_t* dst, const uint8_t* base, const SourceRow& src, int64_t n, const uint8_t* alpha) {
    constexpr bool kPlain = M == Mode::kNormal;
    const ptrdiff_t step = src.colorStep;
    for (int64_t i = 0; i < n; ++i, dst += 4) {
        const int32_t as = alpha[src.shape[i * src.shapeStep]];
        const int32_t ab = dst[3];
        if (as == 0) {
            if (ab == 0) dst[0] = dst[1] = dst[2] = 0;
            continue;
        }
        const int32_t sh = base[i];
        const int32_t cb[3] = {dst[0], dst[1], dst[2]};
        const int32_t cs[3] = {src.red[i * step], src.green[i * step], src.blue[i * step]};
        int32_t b[3] = {cs[0], cs[1], cs[2]};
        if constexpr (!kPlain) blend::Pixel<M>(cb, cs, b);
        const int32_t an = ab + Div255((sh - ab) * as);
        for (int k = 0; k < 3; ++k) {
            const int32_t cm = kPlain ? cs[k] : cs[k] + RDiv((b[k] - cs[k]) * ab, std::max(sh, 1));
            dst[k] = an > 0 ? Byte(cb[k] + RDiv((cm - cb[k]) * sh * as, 255 * an)) : 0;
        }
        dst[3] = static_cast<uint8_t>(an);
    }
}

template <Mode M>
void Adjusted(uint8_t* dst, const uint8_t* adjusted, const uint8_t* shape, int64_t n, const uint8_t* alpha) {
    for (int64_t i = 0; i < n; ++i, dst += 4, adjusted += 4) {
        const int32_t as = alpha[shape != nullptr ? shape[i] : 255];
        if (as == 0 || dst[3] == 0) continue;
        const int32_t cb[3] = {dst[0], dst[1], dst[2]};
        const int32_t cs[3] = {adjusted[0], adjusted[1], adjusted[2]};
        int32_t b[3] = {cs[0], cs[1], cs[2]};
        if constexpr (M != Mode::kNormal) blend::Pixel<M>(cb, cs, b);
        for (int k = 0; k < 3; ++k)
            dst[k] = static_cast<uint8_t>(cb[k] + Div255((b[k] - cb[k]) * as));
    }
}

}  // namespace

void BlankRow(uint8_t* dst, const SourceRow& src, int64_t n, const Blending& b) {
    const auto pixels = [&](int64_t from, int64_t to) {
        for (int64_t i = from; i < to; ++i) {
            uint8_t* p = dst + 4 * i;
            const uint8_t as = b.alpha[src.shape[i * src.shapeStep]];
            const bool on = as != 0;
            p[0] = on ? src.red[i * src.colorStep] : 0;
            p[1] = on ? src.green[i * src.colorStep] : 0;
            p[2] = on ? src.blue[i * src.colorStep] : 0;
            p[3] = as;
        }
    };
    int64_t i = 0;
    if (src.colorStep == 1 && src.shapeStep == 1 && b.opacity == 255 && b.fill == 255) {
        // Blocks of 16: transparent ones are zeros, opaque ones the source as it is.
        constexpr int64_t kBlock = 16;
        const auto all = [&](int64_t at, uint64_t value) {
            uint64_t low, high;
            std::memcpy(&low, src.shape + at, 8);
            std::memcpy(&high, src.shape + at + 8, 8);
            return low == value && high == value;
        };
        while (n - i >= kBlock) {
            int64_t j = i;
            if (all(i, 0)) {
                while (n - j >= kBlock && all(j, 0))
                    j += kBlock;
                std::memset(dst + 4 * i, 0, static_cast<size_t>(4 * (j - i)));
            } else if (all(i, ~uint64_t{0})) {
                while (n - j >= kBlock && all(j, ~uint64_t{0}))
                    j += kBlock;
                vec::Interleave(dst + 4 * i, src.red + i, src.green + i, src.blue + i, src.shape + i,
                                static_cast<size_t>(j - i), b.stream);
            } else {
                j = i + kBlock;
                pixels(i, j);
            }
            i = j;
        }
    }
    pixels(i, n);
}

void RDivRow(const int32_t* n, const int32_t* d, int32_t* q, int64_t count) {
    int64_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= count; i += 4) {
        const __m128i nn = _mm_loadu_si128(reinterpret_cast<const __m128i*>(n + i));
        const __m128i dd = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(q + i), RDivLanes(nn, dd, HalfReciprocalLanes(dd)));
    }
#endif
    for (; i < count; ++i)
        q[i] = d[i] == 0 ? 0 : RDiv(n[i], d[i]);
}

Blending::Blending(Mode mode, uint8_t opacity, uint8_t fill, bool transparencyShapes)
    : mode(mode),
      opacity(opacity),
      fill(fill),
      transparencyShapes(transparencyShapes),
      fillInside(blend::FillInside(mode) && (fill != 255 || !transparencyShapes)) {
    for (int32_t s = 0; s < 256; ++s)
        alpha[s] = static_cast<uint8_t>(Mul(Mul(s, opacity), fill));
}

void CompositeRow(uint8_t* dst, const SourceRow& src, int64_t n, const Blending& b) {
    if (b.fillInside) {
        switch (b.mode) {
            case Mode::kColorBurn:
                return FillInside<Mode::kColorBurn>(dst, src, n, b);
            case Mode::kLinearBurn:
                return FillInside<Mode::kLinearBurn>(dst, src, n, b);
            case Mode::kColorDodge:
                return FillInside<Mode::kColorDodge>(dst, src, n, b);
            case Mode::kLinearDodge:
                return FillInside<Mode::kLinearDodge>(dst, src, n, b);
            case Mode::kVividLight:
                return FillInside<Mode::kVividLight>(dst, src, n, b);
            case Mode::kLinearLight:
                return FillInside<Mode::kLinearLight>(dst, src, n, b);
            case Mode::kHardMix:
                return FillInside<Mode::kHardMix>(dst, src, n, b);
            default:
                return FillInside<Mode::kDifference>(dst, src, n, b);
        }
    }
    // Layers' rows are planar, surfaces' RGBA: the source's step is a constant of the loop.
    if (src.colorStep == 1 && src.shapeStep == 1 && b.mode == Mode::kNormal) {
        if (b.opacity == 255 && b.fill == 255)
            NormalBlocks(dst, src, n, b);
        else
            NormalLanes(dst, src, n, b);
        return;
    }
    if (src.colorStep == 1 && src.shapeStep == 1)
        WithMode(b.mode, [&](auto m) { Ordinary<decltype(m)::value, 1>(dst, src, n, b.alpha); });
    else
        WithMode(b.mode, [&](auto m) { Ordinary<decltype(m)::value, 4>(dst, src, n, b.alpha); });
}

void ClipRow(uint8_t* dst, const uint8_t* baseShape, const SourceRow& src, int64_t n, const Blending& b) {
    WithMode(b.mode, [&](auto m) { Clipped<decltype(m)::value>(dst, baseShape, src, n, b.alpha); });
}

void AdjustRow(uint8_t* dst, const uint8_t* adjusted, const uint8_t* shape, int64_t n, const Blending& b) {
    WithMode(b.mode, [&](auto m) { Adjusted<decltype(m)::value>(dst, adjusted, shape, n, b.alpha); });
}

void FadeRow(uint8_t* dst, const uint8_t* before, const uint8_t* k, uint8_t kConstant, int64_t n) {
    for (int64_t i = 0; i < n; ++i, dst += 4, before += 4) {
        const int32_t kk = k ? k[i] : kConstant;
        const int32_t ab = before[3], af = dst[3];
        const int32_t a = ab + Div255((af - ab) * kk);
        const int32_t w = Mul(af, kk);
        for (int c = 0; c < 3; ++c)
            dst[c] = a > 0 ? Byte(before[c] + RDivAlpha((dst[c] - before[c]) * w, a)) : 0;
        dst[3] = static_cast<uint8_t>(a);
    }
}

void MulRow(const uint8_t* a, const uint8_t* b, uint8_t* out, int64_t n) {
    // 16-bit lanes: a * b + 128 <= 65153, and t + (t >> 8) stays below 65536.
    for (int64_t i = 0; i < n; ++i) {
        const auto t = static_cast<uint16_t>(a[i] * b[i] + 128);
        out[i] = static_cast<uint8_t>((t + (t >> 8)) >> 8);
    }
}

void ScaleAlphaRow(uint8_t* rgba, const uint8_t* by, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        rgba[4 * i + 3] = static_cast<uint8_t>(Mul(rgba[4 * i + 3], by[i]));
}

void FinishRow(uint8_t* rgba, int64_t n, const uint8_t* background, bool bgra) {
    if (background != nullptr) {
        for (int64_t i = 0; i < n; ++i) {
            uint8_t* p = rgba + 4 * i;
            const int32_t a = p[3];
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(background[c] + Div255((p[c] - background[c]) * a));
            p[3] = 255;
        }
    }
    if (bgra)
        for (int64_t i = 0; i < n; ++i)
            std::swap(rgba[4 * i], rgba[4 * i + 2]);
}

}  // namespace composite
