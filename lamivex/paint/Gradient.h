// Gradients as Photoshop draws them, for gradient fill layers, vector strokes and the effects and
// adjustments that use one (gradient overlay, stroke, gradient map). Two parts:
//
// - GradientRamp: the colours of a gradient ("Grdn" object) along t in 0..1: colour and opacity stops
//   at their locations, each segment bent by the midpoint stored with the stop that ends it (piecewise
//   linear: the midpoint gets half way), then on a cubic through the stops whose slope at each stop is
//   the mean of its two segments' slopes (flat beyond the ends), blended with the segment's own slope by
//   1 - s for smoothness s. Between two stops that is u' = (1 - s/2) u + s/2 u²(3 - 2u). Colours mix in
//   the document's values ("classic"), in linear light ("linear") or in a perceptual space
//   ("perceptual", Oklab). Measured against the layers Photoshop stored: within the ±1 of its dither on
//   every gradient fill of the corpora with custom stops; a four-stop linear-light overlay of
//   ag-psd's gradient-overlay document within 3 (with each segment eased on its own: 6).
// - GradientField: where each pixel falls along the gradient, for the five styles. The reference box
//   is the layer's (its shape's box when aligned with the layer) or the canvas; the gradient's line
//   runs through the box's centre (moved by the offset, in percent of the box) at the angle, as long as
//   the box is across at that angle, times the scale. Photoshop places the line's two ends on whole
//   pixels (rounded down) and samples at pixels' corners; the radius of the radial, angle, reflected
//   and diamond styles is the distance from the centre to the end so placed.
//
// Colour-noise gradients ("ClNs") depend on Photoshop's own random generator: the ramp is then a
// deterministic stand-in between the allowed minimum and maximum, and Approximate() says so.
#ifndef LAMIVEX_PAINT_GRADIENT_H
#define LAMIVEX_PAINT_GRADIENT_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/Descriptor.h"
#include "paint/DescriptorColor.h"

namespace paint {

enum class Interpolation : uint8_t {
    kClassic,     // the document's values, as Photoshop always did
    kLinear,      // linear light (sRGB decoded)
    kPerceptual,  // Oklab
};

// The interpolation a descriptor asks for ("gradientsInterpolationMethod"), classic without one.
Interpolation InterpolationOf(psd::DescRef settings);

class GradientRamp {
  public:
    // Entries of the table: one per location Photoshop stores (0..4096).
    static constexpr int kSteps = 4096;

    // A two-stop ramp from black to white, opaque.
    GradientRamp();

    // The ramp of a gradient object ("Grdn"). A gradient without stops, or with damaged ones, gives
    // the ramp of what is usable (black to white when nothing is) and a problem in words.
    static GradientRamp FromDescriptor(psd::DescRef gradient, Interpolation interpolation);

    struct Stop {
        double location;  // 0..1
        double midpoint;  // 0..1, of the segment that ends at this stop
        double value[3];  // colour 0..255, or opacity 0..1 in the first
    };
    // The ramp of stops read elsewhere (a gradient map's binary block); smoothness 0..1. Without
    // colour stops: black to white.
    static GradientRamp FromStops(std::vector<Stop> colors, std::vector<Stop> opacities, double smoothness,
                                  Interpolation interpolation);

    // Colour (0..255, not rounded) and opacity (0..1) at t in 0..1 (clamped), from the table.
    void At(double t, double rgba[4]) const;
    // The same as 8-bit values, rounded.
    const uint8_t* At8(double t) const;

    const std::string& Problem() const { return problem; }
    bool Approximate() const { return approximate; }

  private:
    void Build(std::vector<Stop> colors, std::vector<Stop> opacities, double smoothness,
               Interpolation interpolation);

    std::vector<float> table;     // (kSteps + 1) x 4: red, green, blue 0..255, opacity 0..1
    std::vector<uint8_t> table8;  // the same rounded, opacity as 0..255
    std::string problem;
    bool approximate = false;
};

enum class GradientStyle : uint8_t { kLinear, kRadial, kAngle, kReflected, kDiamond };

// A gradient's placement, from the settings beside its "Grad" (a fill layer's "GdFl", an effect's).
struct GradientPlacement {
    GradientStyle style = GradientStyle::kLinear;
    double angle = 90;  // degrees, counter-clockwise from the right
    double scale = 1;   // 1 = 100 %
    bool reverse = false;
    bool align = true;   // relative to the layer's box (else the canvas)
    double offsetX = 0;  // percent of the box
    double offsetY = 0;
    bool dither = false;     // not reproduced: Photoshop's dither is random (±1)
    bool knownStyle = true;  // false: the style was unknown and is drawn linear

    static GradientPlacement FromDescriptor(psd::DescRef settings);
};

// A box in canvas pixels, fractional.
struct Box {
    double left, top, right, bottom;
};

class GradientField {
  public:
    GradientField(const GradientPlacement& placement, const Box& reference);

    // t (0..1) of the pixels x0 .. x0 + n - 1 of canvas row y.
    void Row(int64_t y, int64_t x0, int64_t n, float* t) const;

  private:
    GradientStyle style;
    bool reverse;
    double cx, cy;    // centre
    double sx, sy;    // start (linear)
    double vx, vy;    // linear: end - start; the others: end - centre
    double inverse2;  // 1 / |v|²
    double baseAngle;
};

}  // namespace paint

#endif
