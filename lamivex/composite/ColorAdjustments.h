// The adjustments that work on whole pixels rather than a table per channel: their settings as stored
// and the row functions that apply them (8-bit RGBA in, RGB out, alpha untouched).
#ifndef LAMIVEX_COLORADJUSTMENTS_H
#define LAMIVEX_COLORADJUSTMENTS_H

#include <array>
#include <cstdint>

namespace adjust {

// Hue/Saturation: the master settings (hue -180..180, saturation and lightness -100..100), six colour
// ranges (four hues in degrees: where the ramp up starts, the full range, where the ramp down ends)
// with settings of their own, or colorize (hue, saturation 0..100, lightness).
struct HueSaturation {
    bool colorize = false;
    std::array<int32_t, 3> colorization{};
    std::array<int32_t, 3> master{};
    struct Range {
        std::array<int32_t, 4> hues{};
        std::array<int32_t, 3> settings{};
    };
    std::array<Range, 6> ranges{};

    // Each range's hues from its start, in 0..360 (filled by Prepare, from ranges).
    std::array<std::array<double, 4>, 6> spans{};
    void Prepare();
};

// Colour Balance: for shadows, midtones and highlights the cyan-red, magenta-green and yellow-blue
// shifts (-100..100), and whether the luminosity is kept.
struct ColorBalance {
    std::array<std::array<int32_t, 3>, 3> shifts{};
    bool preserveLuminosity = true;
};

// Channel Mixer: each output channel (red, green, blue) as percentages of the red, green and blue
// inputs plus a constant; monochrome: the first row for every channel.
struct ChannelMixer {
    std::array<std::array<int32_t, 4>, 3> rows{};
    bool monochrome = false;
};

// Selective Color: cyan, magenta, yellow and black changes (-100..100) for reds, yellows, greens,
// cyans, blues, magentas, whites, neutrals and blacks, relative or absolute.
struct SelectiveColor {
    std::array<std::array<int32_t, 4>, 9> settings{};
    bool absolute = false;
};

// Photo Filter: the filter's colour (RGB 0..1), its density (0..1), whether luminosity is kept.
struct PhotoFilter {
    std::array<double, 3> color{};
    double density = 0;
    bool preserveLuminosity = true;
};

// Black & White: a grey from the weights (percent) of reds, yellows, greens, cyans, blues and magentas:
// the pixel's smallest channel, plus max - mid times its primary's weight, plus mid - min times the
// weight of the secondary of its two largest channels; tinted, the grey takes the tint's hue and
// saturation as the colour blend mode gives them.
struct BlackWhite {
    std::array<int32_t, 6> weights{40, 60, 40, 60, 20, 80};
    bool tint = false;
    std::array<uint8_t, 3> tintColor{};
};

// Vibrance: vibrance and saturation, -100..100. Saturation moves every channel away from (or towards)
// the luminosity; vibrance does the same, more for the colours that are least saturated.
struct Vibrance {
    int32_t vibrance = 0, saturation = 0;
};

// The luminosity threshold and gradient maps work on: 0.3 R + 0.59 G + 0.11 B rounded half down
// (measured exact on pt18 threshold_rgb: rounded half up one pixel in 40,000 differs, unrounded
// 0.299 / 0.587 / 0.114 0.24 %).
inline int32_t Luminosity(const uint8_t* rgb) {
    return (30 * rgb[0] + 59 * rgb[1] + 11 * rgb[2] + 49) / 100;
}

// Gradient Map: the colour for each luminosity.
struct GradientMap {
    std::array<std::array<uint8_t, 3>, 256> colors{};
};

void HueSaturationRow(const HueSaturation& a, const uint8_t* in, uint8_t* out, int64_t n);
void ColorBalanceRow(const ColorBalance& a, const uint8_t* in, uint8_t* out, int64_t n);
void ChannelMixerRow(const ChannelMixer& a, const uint8_t* in, uint8_t* out, int64_t n);
void SelectiveColorRow(const SelectiveColor& a, const uint8_t* in, uint8_t* out, int64_t n);
void PhotoFilterRow(const PhotoFilter& a, const uint8_t* in, uint8_t* out, int64_t n);
void BlackWhiteRow(const BlackWhite& a, const uint8_t* in, uint8_t* out, int64_t n);
void VibranceRow(const Vibrance& a, const uint8_t* in, uint8_t* out, int64_t n);
void GradientMapRow(const GradientMap& a, const uint8_t* in, uint8_t* out, int64_t n);

}  // namespace adjust

#endif
