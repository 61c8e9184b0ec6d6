#include "paint/Paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace paint {

namespace {

uint8_t Byte(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

}  // namespace

SolidPaint::SolidPaint(const Rgb& color) : rgb{Byte(color.r), Byte(color.g), Byte(color.b)} {}

void SolidPaint::Row(int64_t, int64_t, int64_t n, uint8_t* red, uint8_t* green, uint8_t* blue,
                     uint8_t* opacity) const {
    const auto size = static_cast<size_t>(n);
    std::memset(red, rgb[0], size);
    std::memset(green, rgb[1], size);
    std::memset(blue, rgb[2], size);
    std::memset(opacity, 255, size);
}

GradientPaint::GradientPaint(GradientRamp ramp, const GradientPlacement& placement, const Box& reference)
    : ramp(std::move(ramp)), field(placement, reference) {}

void GradientPaint::Row(int64_t y, int64_t x0, int64_t n, uint8_t* red, uint8_t* green, uint8_t* blue,
                        uint8_t* opacity) const {
    t.resize(static_cast<size_t>(n));
    field.Row(y, x0, n, t.data());
    for (int64_t i = 0; i < n; ++i) {
        const uint8_t* c = ramp.At8(t[static_cast<size_t>(i)]);
        red[i] = c[0];
        green[i] = c[1];
        blue[i] = c[2];
        opacity[i] = c[3];
    }
}

DescribedPaint SolidFill(psd::DescRef settings) {
    const std::optional<Rgb> color = ColorIn(settings);
    if (!color) return DescribedPaint{nullptr, "a colour fill without a colour it can read"};
    return DescribedPaint{std::make_unique<SolidPaint>(*color), ""};
}

DescribedPaint GradientFill(psd::DescRef settings, const Box& layerBox, const Box& canvas) {
    GradientRamp ramp = GradientRamp::FromDescriptor(settings.Get("Grad"), InterpolationOf(settings));
    const GradientPlacement placement = GradientPlacement::FromDescriptor(settings);
    std::string note;
    if (ramp.Approximate()) note = "a noise gradient is approximated";
    if (!ramp.Problem().empty()) note = ramp.Problem();
    if (!placement.knownStyle) note = "a gradient of an unknown style is drawn linear";
    return DescribedPaint{
        std::make_unique<GradientPaint>(std::move(ramp), placement, placement.align ? layerBox : canvas),
        note};
}

}  // namespace paint
