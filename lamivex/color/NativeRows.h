// The colour modes and depths of a document, and the shape of the rows of native samples that the
// decoders deliver and the converters and the compositor read.
//
// A row of n pixels is one pointer per channel, samples at the document's depth in host order:
//   1 bit   one byte a pixel, 0 or 1 as stored (1 black), as the decoders unpack it;
//   8 bits  uint8_t, 0..255;
//   16 bits uint16_t, 0..65535;
//   32 bits float, linear light, 0..1 nominal (values outside are kept: converters clamp).
// Channel c of pixel i is at color[c] + i * step samples: planar rows (one plane a channel, step 1), or
// an interleaved buffer (the compositor's canvas: each pointer at its channel's first sample, step the
// samples of a pixel). The colour channels come in the mode's order (grey; red, green, blue; cyan,
// magenta, yellow, black; L, a, b; a multichannel document's channels as stored) with the values as
// the file stores them: CMYK 0 is full ink and 255 (65535, 1.0) none, Lab a and b centred on 128
// (32768 at 16 bits). Alpha is straight, at the same depth; no alpha pointer means opaque.
#ifndef LAMIVEX_COLOR_NATIVEROWS_H
#define LAMIVEX_COLOR_NATIVEROWS_H

#include <cstddef>
#include <cstdint>

namespace color {

// The header's colour mode numbers.
enum class Mode : uint16_t {
    kBitmap = 0,
    kGrayscale = 1,
    kIndexed = 2,
    kRgb = 3,
    kCmyk = 4,
    kMultichannel = 7,
    kDuotone = 8,
    kLab = 9
};

// Bits per channel, as the header stores them.
enum class Depth : uint16_t { k1 = 1, k8 = 8, k16 = 16, k32 = 32 };

// The most channels a document holds (56), and so the most colour channels a row can have.
constexpr int kMaxChannels = 56;

// Colour channels of a pixel: 1 for bitmap, greyscale, indexed (the index) and duotone (its grey
// data), 3 for RGB and Lab, 4 for CMYK; a multichannel document's every channel is a colour channel,
// so its count is the document's (given as stored, at least 1).
inline int ColorChannels(Mode mode, int multichannelCount) {
    switch (mode) {
        case Mode::kRgb:
        case Mode::kLab:
            return 3;
        case Mode::kCmyk:
            return 4;
        case Mode::kMultichannel:
            return multichannelCount;
        default:
            return 1;
    }
}

// Bytes of one sample.
inline size_t SampleBytes(Depth depth) {
    return depth == Depth::k32 ? 4 : depth == Depth::k16 ? 2 : 1;
}

// One row of native samples (see the top of this file).
struct Rows {
    const void* color[kMaxChannels] = {};
    const void* alpha = nullptr;  // null: opaque
    ptrdiff_t step = 1;           // samples from one pixel to the next
};

}  // namespace color

#endif
