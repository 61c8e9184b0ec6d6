// Photoshop's blend modes on 8-bit values, in the integer form measured against its merged images
// (docs/compositing.md): every value 0..255, every division rounded half away from zero, luminosity as
// a rounded integer. The functions are inline templates so that the row kernels compile one loop per
// mode with the blend in its body.
#ifndef LAMIVEX_BLENDMODES_H
#define LAMIVEX_BLENDMODES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <type_traits>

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

// Calls f with the mode as a compile-time constant: one switch per row.
template <typename F>
void WithMode(Mode m, F&& f) {
    switch (m) {
#define LAMIVEX_MODE(name)                             \
    case Mode::name:                                   \
        f(std::integral_constant<Mode, Mode::name>()); \
        break;
        LAMIVEX_MODE(kDarken)
        LAMIVEX_MODE(kMultiply)
        LAMIVEX_MODE(kColorBurn)
        LAMIVEX_MODE(kLinearBurn)
        LAMIVEX_MODE(kDarkerColor)
        LAMIVEX_MODE(kLighten)
        LAMIVEX_MODE(kScreen)
        LAMIVEX_MODE(kColorDodge)
        LAMIVEX_MODE(kLinearDodge)
        LAMIVEX_MODE(kLighterColor)
        LAMIVEX_MODE(kOverlay)
        LAMIVEX_MODE(kSoftLight)
        LAMIVEX_MODE(kHardLight)
        LAMIVEX_MODE(kVividLight)
        LAMIVEX_MODE(kLinearLight)
        LAMIVEX_MODE(kPinLight)
        LAMIVEX_MODE(kHardMix)
        LAMIVEX_MODE(kDifference)
        LAMIVEX_MODE(kExclusion)
        LAMIVEX_MODE(kSubtract)
        LAMIVEX_MODE(kDivide)
        LAMIVEX_MODE(kHue)
        LAMIVEX_MODE(kSaturation)
        LAMIVEX_MODE(kColor)
        LAMIVEX_MODE(kLuminosity)
#undef LAMIVEX_MODE
        default:  // normal, dissolve (drawn as normal), pass-through as a source
            f(std::integral_constant<Mode, Mode::kNormal>());
    }
}

// The mode of a stored blend key; an unknown key blends as normal, as Photoshop shows such a layer.
Mode ModeOfKey(const char key[4]);

// The eight modes in which fill opacity works inside the blend instead of as transparency.
constexpr bool FillInside(Mode m) {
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

// ---- the depths: what a sample is and how its arithmetic rounds --------------------------------------

// RDiv for 64-bit numerators: n / d rounded half away from zero, d > 0.
inline int64_t RDiv64(int64_t n, int64_t d) {
    const int64_t q = (2 * (n < 0 ? -n : n) + d) / (2 * d);
    return n < 0 ? -q : q;
}

// The arithmetic of a depth, for the blend functions below and the compositor's kernels: the value of
// full coverage (kFull: white, opaque), kHalf (the largest value of the lower half: 127 at 8 bits),
// kOver (kFull + 1 where 8 bits measured 256, as in hard and linear light), kStep (one 8-bit step),
// Mul (a x b / kFull) and Div (n / d), rounded half away from zero in the integer depths. 8 bits are
// measured against Photoshop's merged images; 16 bits are the same forms at 0..65535; 32 bits are
// linear light in float, 0..1, without rounding.
struct Depth8 {
    using Sample = uint8_t;
    using Int = int32_t;
    static constexpr Int kFull = 255, kHalf = 127, kOver = 256, kStep = 1;
    static Int Mul(Int a, Int b) { return blend::Mul(a, b); }
    static Int Div(Int n, Int d) { return RDiv(n, d); }
    static Int DivFull(Int n) { return Div255(n); }
    static Int SoftLightD(Int b);
};

struct Depth16 {
    using Sample = uint16_t;
    using Int = int64_t;
    static constexpr Int kFull = 65535, kHalf = 32767, kOver = 65536, kStep = 257;
    static Int Mul(Int a, Int b) { return RDiv64(a * b, kFull); }
    static Int Div(Int n, Int d) { return RDiv64(n, d); }
    static Int DivFull(Int n) { return RDiv64(n, kFull); }
    static Int SoftLightD(Int b);
};

struct DepthFloat {
    using Sample = float;
    using Int = float;
    static constexpr Int kFull = 1, kHalf = 0.5f, kOver = 1, kStep = 1.0f / 255;
    static Int Mul(Int a, Int b) { return a * b; }
    static Int Div(Int n, Int d) { return n / d; }
    static Int DivFull(Int n) { return n; }
    static Int SoftLightD(Int b) { return b <= 0.25f ? ((16 * b - 12) * b + 4) * b : std::sqrt(b); }
};

inline Depth8::Int Depth8::SoftLightD(Int b) {
    return kSoftLightD[static_cast<size_t>(b)];
}

// round(65535 d(b / 65535)), exactly in integers as the 8-bit table is made.
inline Depth16::Int Depth16::SoftLightD(Int b) {
    constexpr int64_t f = kFull;
    if (4 * b <= f) {
        const int64_t n = 16 * b * b * b - 12 * f * b * b + 4 * f * f * b;  // f^2 d(b / f) x f
        return (2 * n + f * f) / (2 * f * f);
    }
    int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(f * b)));
    while (r * r > f * b)
        --r;
    while ((r + 1) * (r + 1) <= f * b)
        ++r;
    return (2 * r + 1) * (2 * r + 1) < 4 * f * b ? r + 1 : r;
}

// ---- separable modes: b the backdrop channel, s the source channel ----------------------------------

template <Mode M, typename D = Depth8>
inline typename D::Int Channel(typename D::Int b, typename D::Int s) {
    using Int = typename D::Int;
    constexpr Int F = D::kFull, H = D::kHalf;
    const auto min = [](Int x, Int y) { return x < y ? x : y; };
    const auto max = [](Int x, Int y) { return x < y ? y : x; };
    if constexpr (M == Mode::kDarken) {
        return min(b, s);
    } else if constexpr (M == Mode::kLighten) {
        return max(b, s);
    } else if constexpr (M == Mode::kMultiply) {
        return D::Mul(b, s);
    } else if constexpr (M == Mode::kScreen) {
        return b + s - D::Mul(b, s);
    } else if constexpr (M == Mode::kColorDodge) {
        if (b == 0) return 0;
        if (s == F) return F;
        return min(F, D::Div(F * b, F - s));
    } else if constexpr (M == Mode::kColorBurn) {
        if (b == F) return F;
        if (s == 0) return 0;
        return F - min(F, D::Div(F * (F - b), s));
    } else if constexpr (M == Mode::kLinearDodge) {
        return min(F, b + s);
    } else if constexpr (M == Mode::kLinearBurn) {
        return max(Int{0}, b + s - F);
    } else if constexpr (M == Mode::kOverlay) {
        // Hard light with the roles swapped, with the textbook 2b - 255 in the light half.
        if (b <= H) return D::Mul(s, 2 * b);
        const Int t = 2 * b - F;
        return s + t - D::Mul(s, t);
    } else if constexpr (M == Mode::kHardLight) {
        // The light half screens with 2s - 256: white over black is 254, as the stored images show.
        if (s <= H) return D::Mul(b, 2 * s);
        const Int t = 2 * s - D::kOver;
        return b + t - D::Mul(b, t);
    } else if constexpr (M == Mode::kSoftLight) {
        if (s <= H) return b - D::Div((F - 2 * s) * b * (F - b), F * F);
        return b + D::DivFull((2 * s - F) * (D::SoftLightD(b) - b));
    } else if constexpr (M == Mode::kVividLight) {
        // Colour burn with 2s, colour dodge with 2s - 255, without their black and white backdrop cases.
        if (s <= H) return s == 0 ? Int{0} : F - min(F, D::Div(F * (F - b), 2 * s));
        return s == F ? F : min(F, D::Div(F * b, 2 * F - 2 * s));
    } else if constexpr (M == Mode::kLinearLight) {
        return max(Int{0}, min(F, b + 2 * s - D::kOver));
    } else if constexpr (M == Mode::kPinLight) {
        return s <= H ? min(b, 2 * s) : max(b, 2 * s - F);
    } else if constexpr (M == Mode::kHardMix) {
        // Vivid light with the backdrop cases, thresholded at 128, worked out in integers.
        const bool on = s <= H ? (b + s > F || b == F) : (b + s >= F && b != 0);
        return on ? F : Int{0};
    } else if constexpr (M == Mode::kDifference) {
        return b < s ? s - b : b - s;
    } else if constexpr (M == Mode::kExclusion) {
        return b + s - 2 * D::Mul(b, s);
    } else if constexpr (M == Mode::kSubtract) {
        return max(Int{0}, b - s);
    } else if constexpr (M == Mode::kDivide) {
        if (s == 0) return b == 0 ? Int{0} : F;
        return min(F, D::Div(F * b, s));
    } else {
        return s;  // normal, dissolve (its random pattern is not drawn), and unknown keys
    }
}

// ---- non-separable modes, on whole pixels --------------------------------------------------------

// Luminosity 0.3 R + 0.59 G + 0.11 B, rounded in the integer depths.
template <typename D = Depth8>
inline typename D::Int Lum(const typename D::Int c[3]) {
    if constexpr (std::is_floating_point_v<typename D::Int>)
        return 0.3f * c[0] + 0.59f * c[1] + 0.11f * c[2];
    else
        return (30 * c[0] + 59 * c[1] + 11 * c[2] + 50) / 100;
}

template <typename D = Depth8>
inline void SetLum(typename D::Int c[3], typename D::Int l) {
    using Int = typename D::Int;
    const Int d = l - Lum<D>(c);
    for (int k = 0; k < 3; ++k)
        c[k] += d;
    const Int n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    const Int tiny = std::is_floating_point_v<Int> ? Int{0} : Int{1};  // a divisor kept above 0
    if (n < 0) {
        // Below black the chroma is scaled about the luminosity, and the lowest channel ends at one
        // 8-bit step, not 0.
        const Int floor = l > 0 ? D::kStep : Int{0};
        for (int k = 0; k < 3; ++k)
            c[k] = std::max(l + D::Div((c[k] - l) * l, std::max(l - n, tiny)), floor);
    }
    if (x > D::kFull)
        for (int k = 0; k < 3; ++k)
            c[k] = l + D::Div((c[k] - l) * (D::kFull - l), std::max(x - l, tiny));
    for (int k = 0; k < 3; ++k)
        c[k] = std::clamp(c[k], Int{0}, D::kFull);
}

template <typename D = Depth8>
inline typename D::Int Sat(const typename D::Int c[3]) {
    return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
}

template <typename D = Depth8>
inline void SetSat(typename D::Int c[3], typename D::Int s) {
    using Int = typename D::Int;
    const Int lo = std::min({c[0], c[1], c[2]}), spread = std::max({c[0], c[1], c[2]}) - lo;
    for (int k = 0; k < 3; ++k)
        c[k] = spread > 0 ? D::Div((c[k] - lo) * s, spread) : Int{0};
}

// 100 x luminosity, unrounded: what darker and lighter colour compare.
template <typename D = Depth8>
inline typename D::Int Lum100(const typename D::Int c[3]) {
    return 30 * c[0] + 59 * c[1] + 11 * c[2];
}

constexpr bool Separable(Mode m) {
    return m != Mode::kDarkerColor && m != Mode::kLighterColor && m != Mode::kHue && m != Mode::kSaturation &&
           m != Mode::kColor && m != Mode::kLuminosity;
}

// The blend of source pixel s over backdrop pixel b into r.
template <Mode M, typename D = Depth8>
inline void Pixel(const typename D::Int b[3], const typename D::Int s[3], typename D::Int r[3]) {
    if constexpr (Separable(M)) {
        for (int k = 0; k < 3; ++k)
            r[k] = Channel<M, D>(b[k], s[k]);
    } else if constexpr (M == Mode::kDarkerColor || M == Mode::kLighterColor) {
        const bool source =
            M == Mode::kDarkerColor ? Lum100<D>(s) < Lum100<D>(b) : Lum100<D>(s) > Lum100<D>(b);
        for (int k = 0; k < 3; ++k)
            r[k] = source ? s[k] : b[k];
    } else if constexpr (M == Mode::kHue) {
        std::copy(s, s + 3, r);
        SetSat<D>(r, Sat<D>(b));
        SetLum<D>(r, Lum<D>(b));
    } else if constexpr (M == Mode::kSaturation) {
        std::copy(b, b + 3, r);
        SetSat<D>(r, Sat<D>(s));
        SetLum<D>(r, Lum<D>(b));
    } else if constexpr (M == Mode::kColor) {
        std::copy(s, s + 3, r);
        SetLum<D>(r, Lum<D>(b));
    } else {
        static_assert(M == Mode::kLuminosity);
        std::copy(b, b + 3, r);
        SetLum<D>(r, Lum<D>(s));
    }
}

// The source colour that leaves the backdrop unchanged in a fill-inside mode (hard mix has none).
template <typename D = Depth8>
constexpr typename D::Int Neutral(Mode m) {
    return m == Mode::kColorBurn || m == Mode::kLinearBurn     ? D::kFull
           : m == Mode::kVividLight || m == Mode::kLinearLight ? D::kOver / 2
                                                               : typename D::Int{0};
}

}  // namespace blend

#endif
