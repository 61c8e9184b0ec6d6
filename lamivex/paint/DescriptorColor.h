// Colours as descriptors store them (fill layers, gradient stops, strokes, effects), in the document's
// RGB: "RGBC" (0..255, or the newer 0..1 floats), "HSBC", "Grsc", "CMYC" and "LbCl". Values are not
// rounded: the caller rounds once, where the colour is drawn.
#ifndef LAMIVEX_PAINT_DESCRIPTORCOLOR_H
#define LAMIVEX_PAINT_DESCRIPTORCOLOR_H

#include <optional>

#include "format/Descriptor.h"

namespace paint {

// 0..255 a channel.
struct Rgb {
    double r, g, b;
};

// The colour of a colour object, or nothing for an unknown model or a damaged value. CMYK and Lab are
// converted without the document's profile (the stored merged image is the reference that says how
// far that is from Photoshop's conversion).
std::optional<Rgb> ColorOf(psd::DescRef color);

// The colour under "Clr " of an object (a fill layer's, a stop's, an effect's).
inline std::optional<Rgb> ColorIn(psd::DescRef object) {
    return ColorOf(object.Get("Clr "));
}

}  // namespace paint

#endif
