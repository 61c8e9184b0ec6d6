#include "composite/EffectsDrawing.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "composite/BlendModes.h"

namespace fx {

namespace {

lvx::RECT Grow(const lvx::RECT& r, int64_t by) {
    const auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    return lvx::RECT{clamp(r.left - by), clamp(r.top - by), clamp(int64_t{r.right} + by),
                     clamp(int64_t{r.bottom} + by)};
}

lvx::RECT Cut(const lvx::RECT& a, const lvx::RECT& b) {
    const lvx::RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
    return r.left < r.right && r.top < r.bottom ? r : lvx::RECT{};
}

bool Empty(const lvx::RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

int64_t Whole(double v) {
    return static_cast<int64_t>(std::ceil(v));
}

// How far a blurred and spread (or choked) shape reads beyond a pixel.
int64_t Softness(const Effect& e) {
    return BlurReach(e.size * (1 - e.spread)) + Whole(e.size * e.spread) + 2;
}

bool Shadow(const Effect& e) {
    return e.kind == Kind::kDropShadow || e.kind == Kind::kInnerShadow;
}

// The shape shrunk by r: the complement grown.
void Erode(Plane& p, double r) {
    Invert(p);
    Dilate(p, r, 255);
    Invert(p);
}

// The shape as a shadow or glow makes it: moved, spread (or choked) by a share of the size, blurred by
// the rest, over rect.
Plane Softened(const Plane& shape, const lvx::RECT& rect, const Effect& e, bool choke) {
    Plane p = Shifted(shape, Grow(rect, Softness(e)), static_cast<int64_t>(e.dx), static_cast<int64_t>(e.dy));
    if (choke)
        Erode(p, e.size * e.spread);
    else
        Dilate(p, e.size * e.spread);
    Blur(p, e.size * (1 - e.spread));
    return Shifted(p, rect, 0, 0);
}

// alpha[i] = alpha[i] x shape / 255 over alpha's rectangle (outside: x (255 - shape)).
void Within(Plane& alpha, const Plane& shape, bool outside) {
    for (int64_t y = alpha.rect.top; y < alpha.rect.bottom; ++y) {
        uint8_t* a = alpha.Row(y);
        for (int64_t x = alpha.rect.left; x < alpha.rect.right; ++x) {
            const int32_t s = shape.At(x, y);
            a[x - alpha.rect.left] =
                static_cast<uint8_t>(blend::Mul(a[x - alpha.rect.left], outside ? 255 - s : s));
        }
    }
}

// A bevel's shadow or highlight over rect: the relief's slope lit from the light, against a flat
// surface's light (the highlight where it faces the light more, the shadow where less), within the
// style's part of the shape.
Plane BevelLight(const Plane& shape, const lvx::RECT& rect, const Effect& e) {
    constexpr double kPi = 3.14159265358979323846;
    const bool across = e.bevelStyle == BevelStyle::kEmboss || e.bevelStyle == BevelStyle::kPillow;
    const double blur = across ? e.size / 2 : e.size;
    Plane h = Shifted(shape, Grow(rect, BlurReach(blur) + BlurReach(e.soften) + 2), 0, 0);
    Blur(h, blur);
    Blur(h, e.soften);
    const double a = e.angle * kPi / 180, b = e.altitude * kPi / 180;
    const double lx = std::cos(a) * std::cos(b), ly = -std::sin(a) * std::cos(b), lz = std::sin(b);
    // Slope per pixel: the relief rises 255 over about the blur's width, which the depth tilts.
    const double scale = e.depth * std::max(blur, 1.0) / 255 / 2 * (e.up ? 1 : -1);
    Plane out(rect);
    for (int64_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* o = out.Row(y);
        for (int64_t x = rect.left; x < rect.right; ++x) {
            const int32_t s = shape.At(x, y);
            int32_t part = 255;
            if (e.bevelStyle == BevelStyle::kInner) part = s;
            if (e.bevelStyle == BevelStyle::kOuter) part = 255 - s;
            if (part == 0) continue;
            // A difference of one level is the blur's rounding, not a slope.
            const auto slope = [&](int32_t d) { return std::abs(d) <= 1 ? 0.0 : d * scale; };
            double sx = slope(h.At(x + 1, y) - h.At(x - 1, y)), sy = slope(h.At(x, y + 1) - h.At(x, y - 1));
            if (e.bevelStyle == BevelStyle::kPillow && s < 128) sx = -sx, sy = -sy;  // outside: down
            const double lit = (-sx * lx - sy * ly + lz) / std::sqrt(sx * sx + sy * sy + 1);
            const double amount =
                e.highlight ? (lit - lz) / std::max(1 - lz, 1e-6) : (lz - lit) / std::max(lz, 1e-6);
            const double v = std::clamp(amount, 0.0, 1.0) * part;
            o[x - rect.left] = static_cast<uint8_t>(std::lround(v));
        }
    }
    return out;
}

bool Exterior(const Effect& e) {
    return e.kind == Kind::kDropShadow || e.kind == Kind::kOuterGlow;
}

bool OutsideStroke(const Effect& e) {
    return e.kind == Kind::kStroke && e.position == StrokePosition::kOutside;
}

bool Overlay(const Effect& e) {
    return e.kind == Kind::kColorOverlay || e.kind == Kind::kGradientOverlay ||
           e.kind == Kind::kPatternOverlay;
}

}  // namespace

int64_t ReadReach(const LayerEffects& effects) {
    int64_t reach = 2;
    for (const Effect& e : effects.effects) {
        int64_t r = Whole(e.size) + 2;
        if (e.kind == Kind::kBevel) r = BlurReach(e.size) + BlurReach(e.soften) + 3;
        if (e.kind == Kind::kSatin)
            r = BlurReach(e.size) + static_cast<int64_t>(std::max(std::abs(e.dx), std::abs(e.dy))) + 3;
        if (e.kind == Kind::kDropShadow || e.kind == Kind::kOuterGlow || e.kind == Kind::kInnerShadow ||
            e.kind == Kind::kInnerGlow)
            r = Softness(e) +
                (Shadow(e) ? static_cast<int64_t>(std::max(std::abs(e.dx), std::abs(e.dy))) : 0);
        reach = std::max(reach, r);
    }
    return reach;
}

bool RowWise(const LayerEffects& effects) {
    return std::all_of(effects.effects.begin(), effects.effects.end(), Overlay);
}

Styled::Styled(const Target& target, const lvx::RECT& out, const LayerEffects& effects, const Plane* shape,
               const lvx::RECT& box, uint8_t opacity, const Boxes& boxes)
    : target(target), out(out), effects(effects), shape(shape), box(box), opacity(opacity), boxes(boxes) {
    const int64_t w = int64_t{out.right} - out.left;
    if (opacity != 255 && !Empty(out)) {
        before.resize(static_cast<size_t>(w * (int64_t{out.bottom} - out.top) * 4));
        for (int64_t y = out.top; y < out.bottom; ++y)
            std::memcpy(before.data() + (y - out.top) * w * 4, target.At(out.left, y),
                        static_cast<size_t>(w * 4));
    }
    red.resize(static_cast<size_t>(w));
    green.resize(static_cast<size_t>(w));
    blue.resize(static_cast<size_t>(w));
    alpha.resize(static_cast<size_t>(w));
    t.resize(static_cast<size_t>(w));
}

void Styled::Below() {
    for (const Effect& e : effects.effects)
        if (Exterior(e)) DrawEffect(e);
}

void Styled::Behind() {
    for (const Effect& e : effects.effects)
        if (OutsideStroke(e)) DrawEffect(e, true);
}

void Styled::Above(bool behind) {
    for (const Effect& e : effects.effects)
        if (!Exterior(e) && !(behind && OutsideStroke(e))) DrawEffect(e);
}

void Styled::OverlayRow(int64_t y, int64_t x0, int64_t n, const uint8_t* rowShape) {
    for (const Effect& e : effects.effects)
        PaintRow(y, x0, n, rowShape, e);
}

void Styled::FadeRow(int64_t y) {
    if (before.empty() || y < out.top || y >= out.bottom) return;
    const int64_t w = int64_t{out.right} - out.left;
    composite::FadeRow(target.At(out.left, y), before.data() + (y - out.top) * w * 4, nullptr, opacity, w);
}

void Styled::Fade() {
    for (int64_t y = out.top; y < out.bottom; ++y)
        FadeRow(y);
}

// The effect's colour (or gradient) with the alpha of a row onto the target: pixels x0 .. x0 + n - 1
// of row y.
void Styled::PaintRow(int64_t y, int64_t x0, int64_t n, const uint8_t* a, const Effect& e) {
    const composite::Blending b(e.mode, e.opacity, 255, true);
    if (e.pattern) {
        const double ox = e.phaseX + (e.patternAlign ? boxes.layer.left : 0);
        const double oy = e.phaseY + (e.patternAlign ? boxes.layer.top : 0);
        paint::PatternRow(*e.pattern, ox, oy, e.patternScale, y, x0, n, red.data(), green.data(), blue.data(),
                          alpha.data());
        for (int64_t x = 0; x < n; ++x)
            alpha[static_cast<size_t>(x)] =
                static_cast<uint8_t>(blend::Mul(a[x], alpha[static_cast<size_t>(x)]));
        a = alpha.data();
    } else if (!e.gradient) {
        std::fill_n(red.begin(), n, e.color[0]);
        std::fill_n(green.begin(), n, e.color[1]);
        std::fill_n(blue.begin(), n, e.color[2]);
    } else {
        paint::Box reference = e.placement.align ? boxes.layer : boxes.canvas;
        if (e.kind == Kind::kStroke && e.placement.align && e.position != StrokePosition::kInside) {
            // A stroke's gradient spans the layer with the stroke around it.
            const double grow = e.position == StrokePosition::kOutside ? e.size : e.size / 2;
            reference = paint::Box{reference.left - grow, reference.top - grow, reference.right + grow,
                                   reference.bottom + grow};
        }
        const paint::GradientField field(e.placement, reference);
        // A linear gradient whose two ends on the row agree has one colour along it (its t is monotonic).
        float ends[2];
        field.Row(y, x0, 1, ends);
        field.Row(y, x0 + n - 1, 1, ends + 1);
        if (ends[0] == ends[1] && e.placement.style == paint::GradientStyle::kLinear) {
            const uint8_t* c = e.ramp.At8(ends[0]);
            std::fill_n(red.begin(), n, c[0]);
            std::fill_n(green.begin(), n, c[1]);
            std::fill_n(blue.begin(), n, c[2]);
            for (int64_t x = 0; x < n; ++x)
                alpha[static_cast<size_t>(x)] = static_cast<uint8_t>(blend::Mul(a[x], c[3]));
        } else {
            field.Row(y, x0, n, t.data());
            for (int64_t x = 0; x < n; ++x) {
                const uint8_t* c = e.ramp.At8(t[static_cast<size_t>(x)]);
                red[static_cast<size_t>(x)] = c[0];
                green[static_cast<size_t>(x)] = c[1];
                blue[static_cast<size_t>(x)] = c[2];
                alpha[static_cast<size_t>(x)] = static_cast<uint8_t>(blend::Mul(a[x], c[3]));
            }
        }
        a = alpha.data();
    }
    target.Row(x0, y, composite::SourceRow{red.data(), green.data(), blue.data(), 1, a, 1}, n, b);
}

void Styled::Paint(const Plane& plane, const lvx::RECT& rect, const Effect& e) {
    if (Empty(rect)) return;
    const int64_t n = int64_t{rect.right} - rect.left;
    for (int64_t y = rect.top; y < rect.bottom; ++y)
        PaintRow(y, rect.left, n, plane.Row(y) + (rect.left - plane.rect.left), e);
}

void Styled::DrawEffect(const Effect& e, bool behind) {
    // Inner effects act within the layer's pixels.
    const lvx::RECT inside = Cut(out, box);
    switch (e.kind) {
        case Kind::kDropShadow:
        case Kind::kOuterGlow: {
            Plane a = Softened(*shape, out, e, false);
            if (e.kind == Kind::kDropShadow && e.knocksOut) Within(a, *shape, true);
            return Paint(a, out, e);
        }
        case Kind::kColorOverlay:
        case Kind::kGradientOverlay:
        case Kind::kPatternOverlay:
            if (shape == nullptr) return;  // drawn row by row
            return Paint(*shape, Cut(inside, shape->rect), e);
        case Kind::kInnerShadow:
        case Kind::kInnerGlow: {
            // The complement of the (moved, choked, blurred) shape, inside the shape. A glow from the
            // centre is the softened shape itself.
            Plane a = Softened(*shape, inside, e, true);
            if (!e.fromCenter || e.kind == Kind::kInnerShadow) Invert(a);
            Within(a, *shape, false);
            return Paint(a, inside, e);
        }
        case Kind::kStroke: {
            const double grow = e.position == StrokePosition::kOutside  ? e.size
                                : e.position == StrokePosition::kCenter ? e.size / 2
                                                                        : 0;
            const double shrink = e.position == StrokePosition::kInside   ? e.size
                                  : e.position == StrokePosition::kCenter ? e.size / 2
                                                                          : 0;
            const lvx::RECT reach = Grow(out, Whole(e.size) + 2);
            Plane outer = Shifted(*shape, reach, 0, 0);
            Plane inner = Shifted(*shape, reach, 0, 0);
            Dilate(outer, grow);
            Erode(inner, shrink);
            Plane a(out);
            for (int64_t y = out.top; y < out.bottom; ++y) {
                uint8_t* row = a.Row(y);
                for (int64_t x = out.left; x < out.right; ++x) {
                    const int32_t cover = std::max(0, outer.At(x, y) - inner.At(x, y));
                    const int32_t s = behind ? shape->At(x, y) : 0;
                    row[x - out.left] =
                        static_cast<uint8_t>(s == 0     ? cover
                                             : s == 255 ? 0
                                                        : std::min(255, blend::RDiv(cover * 255, 255 - s)));
                }
            }
            return Paint(a, out, e);
        }
        case Kind::kBevel: {
            const lvx::RECT where = e.bevelStyle == BevelStyle::kInner ? inside : out;
            if (Empty(where)) return;
            return Paint(BevelLight(*shape, where, e), where, e);
        }
        case Kind::kSatin: {
            // The difference of the shape moved one way and the other, each blurred, within the shape.
            if (Empty(inside)) return;
            const lvx::RECT reach = Grow(inside, BlurReach(e.size) + 2);
            const auto dx = static_cast<int64_t>(e.dx), dy = static_cast<int64_t>(e.dy);
            Plane a = Shifted(*shape, reach, dx, dy), b = Shifted(*shape, reach, -dx, -dy);
            Blur(a, e.size);
            Blur(b, e.size);
            Plane satin(inside);
            for (int64_t y = inside.top; y < inside.bottom; ++y) {
                uint8_t* o = satin.Row(y);
                for (int64_t x = inside.left; x < inside.right; ++x) {
                    const int32_t v = std::abs(a.At(x, y) - b.At(x, y));
                    o[x - inside.left] = static_cast<uint8_t>(e.invert ? 255 - v : v);
                }
            }
            Within(satin, *shape, false);
            return Paint(satin, inside, e);
        }
    }
}

}  // namespace fx
