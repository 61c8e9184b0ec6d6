#include "SrgbCurve.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace color {

namespace {

// The sRGB curve's inverse, in double: the linear value of an encoded one.
double Decode(double encoded) {
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// For codes 0 .. levels - 2, the linear value from which code k + 1 is nearer than k: where the
// encoded value crosses k + 0.5. The code of v is the number of these at or below it.
template <size_t Levels>
struct Thresholds {
    std::array<float, Levels - 1> at;
    // First code of each of 4096 equal slices of 0..1, where the search starts.
    std::array<uint32_t, 4097> start;

    Thresholds() {
        for (size_t k = 0; k + 1 < Levels; ++k)
            at[k] = static_cast<float>(Decode((static_cast<double>(k) + 0.5) / (Levels - 1)));
        size_t code = 0;
        for (size_t s = 0; s <= 4096; ++s) {
            const float v = static_cast<float>(s) / 4096;
            while (code + 1 < Levels && at[code] <= v)
                ++code;
            start[s] = static_cast<uint32_t>(code);
        }
    }

    uint32_t Code(float v) const {
        if (!(v > 0)) return 0;  // negative, zero and not a number
        if (v >= 1) return Levels - 1;
        // The code lies between the first codes of v's slice and of the next one.
        const auto s = static_cast<size_t>(v * 4096);
        const float* first = at.data() + start[s];
        return static_cast<uint32_t>(std::upper_bound(first, at.data() + start[s + 1], v) - at.data());
    }
};

const Thresholds<256>& Thresholds8() {
    static const Thresholds<256> t;
    return t;
}

const Thresholds<65536>& Thresholds16() {
    static const Thresholds<65536> t;  // 272 KB, made on first use
    return t;
}

}  // namespace

uint8_t EncodeSrgb8(float linear) {
    return static_cast<uint8_t>(Thresholds8().Code(linear));
}

uint16_t EncodeSrgb16(float linear) {
    return static_cast<uint16_t>(Thresholds16().Code(linear));
}

uint8_t Scale8(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 255;
    return static_cast<uint8_t>(std::lround(v * 255.0f));
}

uint16_t Scale16(float v) {
    if (!(v > 0)) return 0;
    if (v >= 1) return 65535;
    return static_cast<uint16_t>(std::lround(v * 65535.0f));
}

}  // namespace color

namespace color {

float DecodeSrgb(uint8_t encoded) {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (size_t v = 0; v < t.size(); ++v)
            t[v] = static_cast<float>(Decode(static_cast<double>(v) / 255));
        return t;
    }();
    return table[encoded];
}

}  // namespace color
