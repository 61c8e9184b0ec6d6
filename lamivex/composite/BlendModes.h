// Photoshop's blend modes on 8-bit values, in the integer form measured against its merged images
// (docs/compositing.md): every value 0..255, every division rounded half away from zero, luminosity as
// a rounded integer. The functions are inline templates so that the row kernels compile one loop per
// mode with the blend in its body.
#ifndef LAMIVEX_BLENDMODES_H
#define LAMIVEX_BLENDMODES_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace blend {

enum class Mode : uint8_t {
    kNormal,
    kDissolve,
    kDarken,
    kMultiply,
    kColorBurn,
    kLinearBurn,
    kDarkerColor,
    kLighten,
    kScreen,
    kColorDodge,
    kLinearDodge,
    kLighterColor,
    kOverlay,
    kSoftLight,
    kHardLight,
    kVividLight,
    kLinearLight,
    kPinLight,
    kHardMix,
    kDifference,
    kExclusion,
    kSubtract,
    kDivide,
    kHue,
    kSaturation,
    kColor,
    kLuminosity,
    kPassThrough  // groups only
};

// The mode of a stored blend key; an unknown key blends as normal, as Photoshop shows such a layer.
Mode ModeOfKey(const char key[4]);

// The eight modes in which fill opacity works inside the blend instead of as transparency.
inline bool FillInside(Mode m) {
    switch (m) {
        case Mode::kColorBurn:
        case Mode::kLinearBurn:
        case Mode::kColorDodge:
        case Mode::kLinearDodge:
        case Mode::kVividLight:
        case Mode::kLinearLight:
        case Mode::kHardMix:
        case Mode::kDifference:
            return true;
        default:
            return false;
    }
}

// n / d rounded half away from zero, d > 0. Every caller's |n| stays below 2^25, so 2|n| + d fits.
inline int32_t RDiv(int32_t n, int32_t d) {
    const int32_t q = (2 * std::abs(n) + d) / (2 * d);
    return n < 0 ? -q : q;
}

// a * b / 255 rounded, for a, b in 0..255: the exact shift form of RDiv(a * b, 255) (checked on all
// 65,536 pairs by the tests).
inline int32_t Mul(int32_t a, int32_t b) {
    const int32_t t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// RDiv(n, 255) for |n| <= 255 * 255.
inline int32_t Div255(int32_t n) {
    const int32_t t = std::abs(n) + 128;
    const int32_t q = (t + (t >> 8)) >> 8;
    return n < 0 ? -q : q;
}

namespace detail {

constexpr std::array<uint32_t, 256> HalfReciprocals() {
    std::array<uint32_t, 256> table{};
    for (uint64_t d = 1; d < 256; ++d)
        table[d] = static_cast<uint32_t>(((uint64_t{1} << 32) + 2 * d - 1) / (2 * d));
    return table;
}

constexpr int64_t IntegerSqrt(int64_t v) {
    int64_t r = 0;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

// Up to a quarter (4b <= 255) 255 d(b / 255) is the fraction (16b^3 - 3060b^2 + 260100b) / 65025;
// above it is sqrt(255b), rounded by comparing (2n + 1)^2 with 4 * 255b (never equal: odd and even).
constexpr std::array<uint8_t, 256> SoftLightD() {
    std::array<uint8_t, 256> table{};
    for (int64_t b = 0; b < 256; ++b) {
        int64_t v = 0;
        if (4 * b <= 255) {
            const int64_t n = 16 * b * b * b - 3060 * b * b + 260100 * b;
            v = (2 * n + 65025) / (2 * 65025);
        } else {
            const int64_t n = IntegerSqrt(255 * b);
            v = (2 * n + 1) * (2 * n + 1) < 4 * 255 * b ? n + 1 : n;
        }
        table[static_cast<size_t>(b)] = static_cast<uint8_t>(v);
    }
    return table;
}

}  // namespace detail

// ceil(2^32 / 2d) for d in 1..255.
inline constexpr std::array<uint32_t, 256> kHalfReciprocal = detail::HalfReciprocals();

// RDiv(n, d) for d in 1..255 and |n| <= 255 * 255 without a division: x = 2|n| + d < 2^17 times
// ceil(2^32 / 2d), shifted down by 32, is floor(x / 2d) while x * 2d < 2^32 (checked on every d and n
// by the tests).
inline int32_t RDivAlpha(int32_t n, int32_t d) {
    const uint64_t x = static_cast<uint64_t>(2 * std::abs(n) + d);
    const auto q = static_cast<int32_t>((x * kHalfReciprocal[static_cast<size_t>(d)]) >> 32);
    return n < 0 ? -q : q;
}

// Soft light's D(b): round(255 * d(b / 255)) with d(x) = ((16x - 12)x + 4)x up to a quarter and
// sqrt(x) above (the W3C form), computed exactly in integers.
inline constexpr std::array<uint8_t, 256> kSoftLightD = detail::SoftLightD();

// ---- separable modes: b the backdrop channel, s the source channel ----------------------------------

template <Mode M>
inline int32_t Channel(int32_t b, int32_t s) {
    if constexpr (M == Mode::kDarken) {
        return std::min(b, s);
    } else if constexpr (M == Mode::kLighten) {
        return std::max(b, s);
    } else if constexpr (M == Mode::kMultiply) {
        return Mul(b, s);
    } else if constexpr (M == Mode::kScreen) {
        return b + s - Mul(b, s);
    } else if constexpr (M == Mode::kColorDodge) {
        if (b == 0) return 0;
        if (s == 255) return 255;
        return std::min(255, RDiv(255 * b, 255 - s));
    } else if constexpr (M == Mode::kColorBurn) {
        if (b == 255) return 255;
        if (s == 0) return 0;
        return 255 - std::min(255, RDiv(255 * (255 - b), s));
    } else if constexpr (M == Mode::kLinearDodge) {
        return std::min(255, b + s);
    } else if constexpr (M == Mode::kLinearBurn) {
        return std::max(0, b + s - 255);
    } else if constexpr (M == Mode::kOverlay) {
        // Hard light with the roles swapped, with the textbook 2b - 255 in the light half.
        if (b <= 127) return Mul(s, 2 * b);
        const int32_t t = 2 * b - 255;
        return s + t - Mul(s, t);
    } else if constexpr (M == Mode::kHardLight) {
        // The light half screens with 2s - 256: white over black is 254, as the stored images show.
        if (s <= 127) return Mul(b, 2 * s);
        const int32_t t = 2 * s - 256;
        return b + t - Mul(b, t);
    } else if constexpr (M == Mode::kSoftLight) {
        if (s <= 127) return b - RDiv((255 - 2 * s) * b * (255 - b), 255 * 255);
        return b + Div255((2 * s - 255) * (kSoftLightD[static_cast<size_t>(b)] - b));
    } else if constexpr (M == Mode::kVividLight) {
        // Colour burn with 2s, colour dodge with 2s - 255, without their black and white backdrop cases.
        if (s <= 127) return s == 0 ? 0 : 255 - std::min(255, RDiv(255 * (255 - b), 2 * s));
        return s == 255 ? 255 : std::min(255, RDiv(255 * b, 510 - 2 * s));
    } else if constexpr (M == Mode::kLinearLight) {
        return std::clamp(b + 2 * s - 256, 0, 255);
    } else if constexpr (M == Mode::kPinLight) {
        return s <= 127 ? std::min(b, 2 * s) : std::max(b, 2 * s - 255);
    } else if constexpr (M == Mode::kHardMix) {
        // Vivid light with the backdrop cases, thresholded at 128, worked out in integers.
        const bool on = s <= 127 ? (b + s > 255 || b == 255) : (b + s >= 255 && b != 0);
        return on ? 255 : 0;
    } else if constexpr (M == Mode::kDifference) {
        return std::abs(b - s);
    } else if constexpr (M == Mode::kExclusion) {
        return b + s - 2 * Mul(b, s);
    } else if constexpr (M == Mode::kSubtract) {
        return std::max(0, b - s);
    } else if constexpr (M == Mode::kDivide) {
        if (s == 0) return b == 0 ? 0 : 255;
        return std::min(255, RDiv(255 * b, s));
    } else {
        return s;  // normal, dissolve (its random pattern is not drawn), and unknown keys
    }
}

// ---- non-separable modes, on whole pixels --------------------------------------------------------

// Luminosity 0.3 R + 0.59 G + 0.11 B, rounded.
inline int32_t Lum(const int32_t c[3]) {
    return (30 * c[0] + 59 * c[1] + 11 * c[2] + 50) / 100;
}

inline void SetLum(int32_t c[3], int32_t l) {
    const int32_t d = l - Lum(c);
    for (int k = 0; k < 3; ++k)
        c[k] += d;
    const int32_t n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    if (n < 0) {
        // Below black the chroma is scaled about the luminosity, and the lowest channel ends at 1, not 0.
        const int32_t floor = l > 0 ? 1 : 0;
        for (int k = 0; k < 3; ++k)
            c[k] = std::max(l + RDiv((c[k] - l) * l, std::max(l - n, 1)), floor);
    }
    if (x > 255)
        for (int k = 0; k < 3; ++k)
            c[k] = l + RDiv((c[k] - l) * (255 - l), std::max(x - l, 1));
    for (int k = 0; k < 3; ++k)
        c[k] = std::clamp(c[k], 0, 255);
}

inline int32_t Sat(const int32_t c[3]) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

inline void SetSat(int32_t c[3], int32_t s) {
    const int32_t lo = std::min({c[0], c[1], c[2]}), spread = std::max({c[0], c[1], c[2]}) - lo;
    for (int k = 0; k < 3; ++k)
        c[k] = spread > 0 ? RDiv((c[k] - lo) * s, spread) : 0;
}

inline int32_t Lum100(const int32_t c[3]) {
    return 30 * c[0] + 59 * c[1] + 11 * c[2];
}

constexpr bool Separable(Mode m) {
    return m != Mode::kDarkerColor && m != Mode::kLighterColor && m != Mode::kHue && m != Mode::kSaturation &&
           m != Mode::kColor && m != Mode::kLuminosity;
}

// The blend of source pixel s over backdrop pixel b into r.
template <Mode M>
inline void Pixel(const int32_t b[3], const int32_t s[3], int32_t r[3]) {
    if constexpr (Separable(M)) {
        for (int k = 0; k < 3; ++k)
            r[k] = Channel<M>(b[k], s[k]);
    } else if constexpr (M == Mode::kDarkerColor || M == Mode::kLighterColor) {
        const bool source = M == Mode::kDarkerColor ? Lum100(s) < Lum100(b) : Lum100(s) > Lum100(b);
        for (int k = 0; k < 3; ++k)
            r[k] = source ? s[k] : b[k];
    } else if constexpr (M == Mode::kHue) {
        std::copy(s, s + 3, r);
        SetSat(r, Sat(b));
        SetLum(r, Lum(b));
    } else if constexpr (M == Mode::kSaturation) {
        std::copy(b, b + 3, r);
        SetSat(r, Sat(s));
        SetLum(r, Lum(b));
    } else if constexpr (M == Mode::kColor) {
        std::copy(s, s + 3, r);
        SetLum(r, Lum(b));
    } else {
        static_assert(M == Mode::kLuminosity);
        std::copy(b, b + 3, r);
        SetLum(r, Lum(s));
    }
}

// The source colour that leaves the backdrop unchanged in a fill-inside mode (hard mix has none).
constexpr int32_t Neutral(Mode m) {
    return m == Mode::kColorBurn || m == Mode::kLinearBurn     ? 255
           : m == Mode::kVividLight || m == Mode::kLinearLight ? 128
                                                               : 0;
}

}  // namespace blend

#endif
