#include "composite/ColorAdjustments.h"

#include <algorithm>
#include <cmath>

#include "composite/BlendModes.h"

namespace adjust {

namespace {

uint8_t Byte(double v) {
    return static_cast<uint8_t>(std::clamp(std::floor(v * 255.0 + 0.5), 0.0, 255.0));
}

// 0..360 from any angle of -1080..1080 (the stored hues and the shifted ones).
double Turn(double v) {
    v = std::fmod(v, 360.0);
    return v < 0 ? v + 360 : v;
}

// HSL from RGB in 0..1: hue in degrees (0 for greys), saturation, lightness.
struct Hsl {
    double h, s, l;
};

Hsl ToHsl(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    Hsl c{0, 0, (mx + mn) / 2};
    if (d <= 0) return c;
    c.s = c.l <= 0.5 ? d / (mx + mn) : d / (2 - mx - mn);
    if (mx == r)
        c.h = std::fmod((g - b) / d + 6, 6);
    else if (mx == g)
        c.h = (b - r) / d + 2;
    else
        c.h = (r - g) / d + 4;
    c.h *= 60;
    return c;
}

void FromHsl(double h, double s, double l, uint8_t* out) {
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    h = Turn(h);
    const auto channel = [&](double t) {
        if (t < 0) t += 360;
        if (t >= 360) t -= 360;
        if (t < 60) return p + (q - p) * t / 60;
        if (t < 180) return q;
        if (t < 240) return p + (q - p) * (240 - t) / 60;
        return p;
    };
    out[0] = Byte(channel(h + 120));
    out[1] = Byte(channel(h));
    out[2] = Byte(channel(h - 120));
}

// Lightness -100..100: towards black or white in proportion.
double Lighten(double l, double by) {
    by = std::clamp(by, -100.0, 100.0) / 100;
    return by < 0 ? l * (1 + by) : l + (1 - l) * by;
}

// How much a colour range acts on hue h: 0 outside it, 1 in its full part, linear on its ramps.
// Photoshop's range ends sit half a degree above the stored whole degrees (measured: with the stored
// values as they are, pt18 huesaturation_saturation_rgb's 7-degree ramps are 85 % within 1, with the
// half degree 99 %).
double RangeWeight(const std::array<double, 4>& span, double h) {
    double at = h - span[0] - 0.5;
    if (at < 0) at += 360;
    if (at <= span[1]) return span[1] > 0 ? at / span[1] : 1;
    if (at <= span[2]) return 1;
    if (at <= span[3] && span[3] > span[2]) return (span[3] - at) / (span[3] - span[2]);
    return 0;
}

// The factor a saturation setting (-100..100) scales HSL saturation by: down in proportion, up by
// 1 / (1 - S) with S in 256ths (measured: +73 gives 3.66, +89 8.8 on pt18 huesaturation_saturation_rgb).
double SaturationFactor(int32_t setting) {
    setting = std::clamp(setting, -100, 100);
    if (setting <= 0) return 1 + setting / 100.0;
    return 256.0 / (256 - (setting * 255 + 50) / 100);
}

}  // namespace

void HueSaturation::Prepare() {
    for (size_t k = 0; k < 6; ++k) {
        const double start = Turn(ranges[k].hues[0]);
        spans[k][0] = start;
        for (size_t j = 1; j < 4; ++j)
            spans[k][j] = Turn(ranges[k].hues[j] - start);
    }
}

// In HSL: hue turned, saturation scaled, lightness towards black or white. Each colour range moves
// the colour by its weight towards what its own settings make of it: the saturation factors add their
// differences from 1, the decreases together at most to grey, and saturation stops at 1 (measured on
// pt18 huesaturation_saturation_rgb: overlapping ranges of +15 and +73 give 3.81, of +89 and -92
// 7.88, a full -100 beside a +49 at 0.85 gives 0.81). Colorize gives every pixel the colour's hue and
// saturation at its own lightness.
void HueSaturationRow(const HueSaturation& a, const uint8_t* in, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        const double r = in[0] / 255.0, g = in[1] / 255.0, b = in[2] / 255.0;
        if (a.colorize) {
            // The lightness as a whole value (measured: closer than the exact half on pt18
            // huesaturation_colorize_rgb).
            const double l = static_cast<int32_t>(
                                 (std::max({in[0], in[1], in[2]}) + std::min({in[0], in[1], in[2]})) / 2) /
                             255.0;
            FromHsl(a.colorization[0], std::clamp(a.colorization[1], 0, 100) / 100.0,
                    Lighten(l, a.colorization[2]), out);
            continue;
        }
        const Hsl c = ToHsl(r, g, b);
        double hue = a.master[0], light = a.master[2], up = 0, down = 0;
        const auto add = [&](double w, int32_t setting) {
            const double d = w * (SaturationFactor(setting) - 1);
            (d > 0 ? up : down) += d;
        };
        add(1, a.master[1]);
        if (c.s > 0)
            for (size_t k = 0; k < 6; ++k) {
                const double w = RangeWeight(a.spans[k], c.h);
                if (w == 0) continue;
                hue += w * a.ranges[k].settings[0];
                add(w, a.ranges[k].settings[1]);
                light += w * a.ranges[k].settings[2];
            }
        if (hue == 0 && up == 0 && down == 0 && light == 0) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            continue;
        }
        const double factor = std::max(0.0, 1 + up + std::max(down, -1.0));
        FromHsl(c.h + hue, std::min(1.0, c.s * factor), Lighten(c.l, light), out);
    }
}

// Shadows, midtones and highlights are bands of lightness that sum to 1 (shadows fading out around a
// third, highlights in around two thirds); each band's shifts move the red, green and blue channels.
// Preserving luminosity puts the result back at the original's luminosity.
void ColorBalanceRow(const ColorBalance& a, const uint8_t* in, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        const double l = (std::max({in[0], in[1], in[2]}) + std::min({in[0], in[1], in[2]})) / 510.0;
        const double shadows = std::clamp((1.0 / 3 - l) / 0.25 + 0.5, 0.0, 1.0);
        const double highlights = std::clamp((l - 2.0 / 3) / 0.25 + 0.5, 0.0, 1.0);
        const double bands[3] = {shadows, 1 - shadows - highlights, highlights};
        int32_t c[3];
        for (int k = 0; k < 3; ++k) {
            double v = in[k] / 255.0;
            for (int band = 0; band < 3; ++band)
                v += 0.7 * bands[band] * std::clamp(a.shifts[band][k], -100, 100) / 100.0;
            c[k] = Byte(v);
        }
        if (a.preserveLuminosity) {
            const int32_t original[3] = {in[0], in[1], in[2]};
            blend::SetLum(c, blend::Lum(original));
        }
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>(c[k]);
    }
}

void ChannelMixerRow(const ChannelMixer& a, const uint8_t* in, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        const int32_t c[3] = {in[0], in[1], in[2]};  // out may be in
        for (int k = 0; k < 3; ++k) {
            const auto& row = a.rows[a.monochrome ? 0 : static_cast<size_t>(k)];
            const double v = (row[0] * c[0] + row[1] * c[1] + row[2] * c[2]) / 100.0 + row[3] * 2.55;
            out[k] = static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
        }
    }
}

// A pixel's channels in order, and the colour ranges they make it belong to (reds, yellows, greens,
// cyans, blues, magentas as 0..5): the primary of its largest channel, by max - mid, and the secondary
// of its two largest, by mid - min.
namespace {

struct Ranges {
    int32_t mx, md, mn;
    size_t primary, secondary;
};

Ranges RangesOf(const uint8_t* in) {
    const int32_t v[3] = {in[0], in[1], in[2]};
    const int32_t mx = std::max({v[0], v[1], v[2]}), mn = std::min({v[0], v[1], v[2]});
    const size_t top = v[0] == mx ? 0 : v[1] == mx ? 1 : 2;
    const size_t bottom = v[2] == mn ? 2 : v[0] == mn ? 0 : 1;
    return Ranges{mx, v[0] + v[1] + v[2] - mx - mn, mn, top * 2, (bottom * 2 + 3) % 6};
}

}  // namespace

// Each pixel belongs to colour classes by how much: its primary and secondary (RangesOf), whites above
// half grey, blacks below, neutrals in between. Each class changes the inks (1 - value):
// absolute by its settings, relative by its settings times the ink there is; black changes every ink.
void SelectiveColorRow(const SelectiveColor& a, const uint8_t* in, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        const int32_t v[3] = {in[0], in[1], in[2]};
        const auto [mx, md, mn, primary, secondary] = RangesOf(in);
        double amount[9] = {};
        amount[primary] = (mx - md) / 255.0;
        amount[secondary] = (md - mn) / 255.0;
        amount[6] = std::max(0, 2 * mn - 255) / 255.0;                                       // whites
        amount[8] = std::max(0, 255 - 2 * mx) / 255.0;                                       // blacks
        amount[7] = std::max(0.0, 1 - std::abs(mx + mn - 255) / 255.0 - (mx - mn) / 255.0);  // neutrals
        const double black = 1 - mx / 255.0;
        for (int k = 0; k < 3; ++k) {
            const double ink = 1 - v[k] / 255.0;
            double change = 0;
            for (int c = 0; c < 9; ++c) {
                if (amount[c] == 0) continue;
                const double s =
                    std::clamp(a.settings[static_cast<size_t>(c)][static_cast<size_t>(k)], -100, 100) / 100.0;
                const double kk = std::clamp(a.settings[static_cast<size_t>(c)][3], -100, 100) / 100.0;
                change += amount[c] * (a.absolute ? s + kk : s * ink + kk * black);
            }
            out[k] = Byte(1 - std::clamp(ink + change, 0.0, 1.0));
        }
    }
}

// The colour multiplied in by the density; preserving luminosity restores the original's.
void PhotoFilterRow(const PhotoFilter& a, const uint8_t* in, uint8_t* out, int64_t n) {
    const double density = std::clamp(a.density, 0.0, 1.0);
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        int32_t c[3];
        for (int k = 0; k < 3; ++k) {
            const double v = in[k] / 255.0;
            c[k] = Byte(v + (v * std::clamp(a.color[static_cast<size_t>(k)], 0.0, 1.0) - v) * density);
        }
        if (a.preserveLuminosity) {
            const int32_t original[3] = {in[0], in[1], in[2]};
            blend::SetLum(c, blend::Lum(original));
        }
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>(c[k]);
    }
}

void BlackWhiteRow(const BlackWhite& a, const uint8_t* in, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        const Ranges r = RangesOf(in);
        const double grey = r.mn + (r.mx - r.md) * a.weights[r.primary] / 100.0 +
                            (r.md - r.mn) * a.weights[r.secondary] / 100.0;
        const auto g = static_cast<int32_t>(std::clamp(std::floor(grey + 0.5), 0.0, 255.0));
        if (!a.tint) {
            out[0] = out[1] = out[2] = static_cast<uint8_t>(g);
            continue;
        }
        int32_t c[3] = {a.tintColor[0], a.tintColor[1], a.tintColor[2]};
        blend::SetLum<blend::Depth8>(c, g);
        for (int k = 0; k < 3; ++k)
            out[k] = static_cast<uint8_t>(c[k]);
    }
}

void VibranceRow(const Vibrance& a, const uint8_t* in, uint8_t* out, int64_t n) {
    const double saturation = std::clamp(a.saturation, -100, 100) / 100.0;
    const double vibrance = std::clamp(a.vibrance, -100, 100) / 100.0;
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        const double v[3] = {double(in[0]), double(in[1]), double(in[2])};
        const double grey = 0.3 * v[0] + 0.59 * v[1] + 0.11 * v[2];
        const double spread = (std::max({v[0], v[1], v[2]}) - std::min({v[0], v[1], v[2]})) / 255.0;
        const double factor = std::max(0.0, 1 + saturation + vibrance * (1 - spread));
        for (int k = 0; k < 3; ++k)
            out[k] =
                static_cast<uint8_t>(std::clamp(std::floor(grey + (v[k] - grey) * factor + 0.5), 0.0, 255.0));
    }
}

void GradientMapRow(const GradientMap& a, const uint8_t* in, uint8_t* out, int64_t n) {
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        const auto& c = a.colors[static_cast<size_t>(Luminosity(in))];
        out[0] = c[0];
        out[1] = c[1];
        out[2] = c[2];
    }
}

}  // namespace adjust
