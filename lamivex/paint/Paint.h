// What fills a layer the file describes instead of storing (a fill layer, a shape's fill, a vector
// stroke's content): rows of colour and opacity over the canvas, 8 bits a channel, planar. A paint is
// built once per layer from its descriptor and asked for one row at a time (one virtual call a row).
#ifndef LAMIVEX_PAINT_PAINT_H
#define LAMIVEX_PAINT_PAINT_H

#include <cstdint>
#include <memory>
#include <string>

#include "format/Descriptor.h"
#include "paint/Gradient.h"

namespace paint {

class Paint {
  public:
    virtual ~Paint() = default;
    // Pixels x0 .. x0 + n - 1 of canvas row y: red, green, blue and opacity (each n bytes).
    virtual void Row(int64_t y, int64_t x0, int64_t n, uint8_t* red, uint8_t* green, uint8_t* blue,
                     uint8_t* opacity) const = 0;
    // Everywhere opaque: the opacity row is 255 throughout.
    virtual bool Opaque() const { return false; }
};

class SolidPaint final : public Paint {
  public:
    explicit SolidPaint(const Rgb& color);
    void Row(int64_t y, int64_t x0, int64_t n, uint8_t* red, uint8_t* green, uint8_t* blue,
             uint8_t* opacity) const override;
    bool Opaque() const override { return true; }

  private:
    uint8_t rgb[3];
};

class GradientPaint final : public Paint {
  public:
    GradientPaint(GradientRamp ramp, const GradientPlacement& placement, const Box& reference);
    void Row(int64_t y, int64_t x0, int64_t n, uint8_t* red, uint8_t* green, uint8_t* blue,
             uint8_t* opacity) const override;

  private:
    GradientRamp ramp;
    GradientField field;
    mutable std::vector<float> t;
};

// What the settings of a fill describe, for a layer whose box (its shape's, or the canvas) is
// reference and a canvas of width x height.
struct DescribedPaint {
    std::unique_ptr<Paint> paint;  // null when nothing can be drawn
    std::string note;              // what was approximated or could not be drawn, in words; empty if nothing
};

// A solid colour ("SoCo": "Clr ") or gradient ("GdFl": "Grad" and its placement) fill. Patterns need
// the document's pattern blocks: see Pattern.h.
DescribedPaint SolidFill(psd::DescRef settings);
DescribedPaint GradientFill(psd::DescRef settings, const Box& layerBox, const Box& canvas);

}  // namespace paint

#endif
