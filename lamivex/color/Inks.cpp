#include "Inks.h"

#include <algorithm>
#include <cmath>

namespace color {

namespace {

uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

uint32_t Unit(double v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 65535.0));
}

// sRGB's curve on linear light.
double Encode(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

// A colour of Photoshop's colour structure (space, four 16-bit components) as sRGB on 0..65535;
// false for a space that is not described.
bool ToRgb(uint16_t space, const uint8_t* c, uint32_t rgb[3]) {
    const double v[4] = {Be16(c) / 65535.0, Be16(c + 2) / 65535.0, Be16(c + 4) / 65535.0,
                         Be16(c + 6) / 65535.0};
    switch (space) {
        case 0:  // RGB
            for (int k = 0; k < 3; ++k)
                rgb[k] = Unit(v[k]);
            return true;
        case 1: {  // HSB: hue on the whole range, saturation, brightness
            const double h = v[0] * 6, s = v[1], b = v[2];
            const int sector = static_cast<int>(h) % 6;
            const double f = h - std::floor(h), p = b * (1 - s), q = b * (1 - s * f),
                         t = b * (1 - s * (1 - f));
            const double table[6][3] = {{b, t, p}, {q, b, p}, {p, b, t}, {p, q, b}, {t, p, b}, {b, p, q}};
            for (int k = 0; k < 3; ++k)
                rgb[k] = Unit(table[sector][k]);
            return true;
        }
        case 2:  // CMYK, 0 full ink: the plain formula
            for (int k = 0; k < 3; ++k)
                rgb[k] = Unit(v[k] * v[3]);
            return true;
        case 7: {  // Lab: L 0..10000, a and b signed hundredths (D50), through XYZ to sRGB (D65, Bradford)
            const double l = Be16(c) / 100.0;
            const double a = static_cast<int16_t>(Be16(c + 2)) / 100.0,
                         b = static_cast<int16_t>(Be16(c + 4)) / 100.0;
            const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
            const auto inv = [](double t) {
                return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29);
            };
            const double x = 0.9642 * inv(fx), y = inv(fy), z = 0.8249 * inv(fz);
            const double r = 3.1338561 * x - 1.6168667 * y - 0.4906146 * z;
            const double g = -0.9787684 * x + 1.9161415 * y + 0.0334540 * z;
            const double bl = 0.0719453 * x - 0.2289914 * y + 1.4052427 * z;
            rgb[0] = Unit(Encode(r)), rgb[1] = Unit(Encode(g)), rgb[2] = Unit(Encode(bl));
            return true;
        }
        case 8:  // greyscale: 0..10000 of black ink
            rgb[0] = rgb[1] = rgb[2] = Unit(1 - std::min(Be16(c), uint16_t{10000}) / 10000.0);
            return true;
        default:
            return false;
    }
}

}  // namespace

Inks::Inks(const uint8_t* info, size_t size, int channels) {
    // A version (1), then 13 bytes a channel: colour space, four components, opacity 0..100, kind.
    constexpr size_t kEntry = 13;
    if (info == nullptr || size < 4 || Be16(info) != 0 || Be16(info + 2) != 1) return;
    for (int k = 0; k < channels && 4 + (k + 1) * kEntry <= size; ++k) {
        const uint8_t* e = info + 4 + k * kEntry;
        if (e[12] != 2) continue;  // an alpha channel, not an ink
        Ink ink{k, Unit(std::min(Be16(e + 10), uint16_t{100}) / 100.0), {}};
        if (ToRgb(Be16(e), e + 2, ink.color)) inks.push_back(ink);
    }
}

void Inks::Print(const uint16_t* stored, uint16_t rgb[3]) const {
    uint32_t acc[3] = {65535, 65535, 65535};
    for (const Ink& ink : inks) {
        const uint32_t amount = ((65535u - stored[ink.channel]) * ink.solidity + 32767) / 65535;
        for (int c = 0; c < 3; ++c) {
            const uint32_t pass = 65535 - (amount * (65535 - ink.color[c]) + 32767) / 65535;
            acc[c] = static_cast<uint32_t>((uint64_t{acc[c]} * pass + 32767) / 65535);
        }
    }
    for (int c = 0; c < 3; ++c)
        rgb[c] = static_cast<uint16_t>(acc[c]);
}

}  // namespace color
