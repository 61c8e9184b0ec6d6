// A colour conversion sampled on a grid and interpolated: three inputs (Lab, RGB) or four (CMYK) to
// red, green and blue. Three inputs are interpolated tetrahedrally in their cube; the fourth (black)
// linearly between the two cubes around it, as LittleCMS evaluates four-input tables. Every step is in
// integers, so the result is the same on every platform, vector code or not.
//
// Fixed point: node values are 0..32640 (255 x 128, so 1/128 of an 8-bit step), positions on an axis
// are 12-bit fractions of a cell. A cube gives round(sum / 4096) of its weighted corners, the black
// axis then weighs the two cubes by its fraction; 8 bits out are that >> 19, rounded.
#ifndef LAMIVEX_COLOR_COLORLUT_H
#define LAMIVEX_COLOR_COLORLUT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace color {

class ColorLut {
  public:
    // How an input's samples lie on its axis: the value at the grid's last point (255 for 8 bits;
    // 65535, or 65280 for a Lab a or b stored centred on 32768, for 16). Samples above it are taken
    // as the last point.
    struct Axis {
        uint32_t full8 = 255;
        uint32_t full16 = 65535;
    };

    // Fills out (three values a node, 0..1, clamped later) for the nodes of in (inputs values a node,
    // each 0..1 along its axis), count nodes at a time.
    using Sampler = std::function<void(const float* in, float* out, size_t count)>;

    // A grid of points a side over inputs axes (3 or 4; the fourth is black).
    ColorLut(int inputs, int points, const Axis* axes, const Sampler& sample);

    // n pixels of 8-bit (16-bit) inputs, channel c of pixel i at in[c][i * step], into RGB at
    // out[i * 4 + 0, 1, 2] (8-bit out: in blue-green-red order when bgra is set; 16-bit out:
    // uint16_t). The fourth byte of each output pixel is left alone.
    void Row8(const uint8_t* const* in, ptrdiff_t step, int64_t n, uint8_t* out, bool bgra) const;
    void Row8To16(const uint8_t* const* in, ptrdiff_t step, int64_t n, uint16_t* out) const;
    void Row16(const uint16_t* const* in, ptrdiff_t step, int64_t n, uint8_t* out, bool bgra) const;
    void Row16To16(const uint16_t* const* in, ptrdiff_t step, int64_t n, uint16_t* out) const;

    // Whether every node maps to its own input within 1/8 of an 8-bit step (three inputs): a profile
    // that is sRGB in all but name.
    bool Identity() const;

    // One pixel: its inputs' positions (cell x 4096 + fraction, up to (points - 1) x 4096) to the
    // 8-bit output scaled by 2^19 (before rounding). For the row functions and the tests.
    void Interpolate(const uint32_t* position, int32_t out[3]) const;

  private:
    template <typename Sample, typename Write>
    void Rows(const Sample* const* in, ptrdiff_t step, int64_t n, Write write) const;
    // Row8 of four inputs: the hot path of CMYK documents.
    void Cmyk8(const uint8_t* const* in, ptrdiff_t step, int64_t n, uint8_t* out, bool bgra) const;
    uint32_t Position16(int axis, uint32_t v) const;

    int inputs;
    int points;
    Axis axes[4];
    int32_t stride[4];             // int16_t elements from one node to the next along each axis
    std::vector<int16_t> nodes;    // four a node: red, green, blue, 0
    std::vector<uint32_t> at8[4];  // per axis, the position of each 8-bit sample
    // The same for the hot path, one load a sample: the cell's first node (int16_t elements) << 13 |
    // the fraction (0..4096). Four inputs of 17 points put the last node below 2^19.
    std::vector<uint32_t> cell8[4];
};

}  // namespace color

#endif
