// Linear light (32-bit documents) to sRGB-encoded integers, and the depth changes between integers.
#ifndef LAMIVEX_COLOR_SRGBCURVE_H
#define LAMIVEX_COLOR_SRGBCURVE_H

#include <cstdint>

namespace color {

// round(v x 255 / 65535) and v x 257: the exact depth changes.
inline uint8_t To8(uint16_t v) {
    return static_cast<uint8_t>((uint32_t{v} * 255 + 32767) / 65535);
}
inline uint16_t To16(uint8_t v) {
    return static_cast<uint16_t>(v * 257);
}

// Linear light clamped to 0..1 (not a number: 0), encoded with the sRGB curve and rounded to 8 or 16
// bits: round(255 x encode(v)) exactly, by search among the linear values where the code changes.
uint8_t EncodeSrgb8(float linear);
uint16_t EncodeSrgb16(float linear);

// An sRGB-encoded 8-bit value as linear light (paint drawn into a 32-bit document).
float DecodeSrgb(uint8_t encoded);

// Clamped to 0..1 (not a number: 0) and scaled, without a curve: alpha, and 32-bit samples that are
// not colours of light.
uint8_t Scale8(float v);
uint16_t Scale16(float v);

}  // namespace color

#endif
