#include "paint/Gradient.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace paint {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Stops a gradient may have: Photoshop's editor allows far fewer; more are a damaged file's.
constexpr size_t kMaxStops = 1024;

double Decode(double v) {  // sRGB 0..255 to linear light 0..1
    v /= 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double Encode(double v) {  // linear light to sRGB 0..255
    v = std::clamp(v, 0.0, 1.0);
    return 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
}

// Linear sRGB and Oklab (Björn Ottosson's matrices).
void ToOklab(const double rgb[3], double lab[3]) {
    const double r = Decode(rgb[0]), g = Decode(rgb[1]), b = Decode(rgb[2]);
    const double l = std::cbrt(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
    const double m = std::cbrt(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
    const double s = std::cbrt(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
    lab[0] = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
    lab[1] = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
    lab[2] = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
}
void FromOklab(const double lab[3], double rgb[3]) {
    const double l = lab[0] + 0.3963377774 * lab[1] + 0.2158037573 * lab[2];
    const double m = lab[0] - 0.1055613458 * lab[1] - 0.0638541728 * lab[2];
    const double s = lab[0] - 0.0894841775 * lab[1] - 1.2914855480 * lab[2];
    const double l3 = l * l * l, m3 = m * m * m, s3 = s * s * s;
    rgb[0] = Encode(4.0767416621 * l3 - 3.3077115913 * m3 + 0.2309699292 * s3);
    rgb[1] = Encode(-1.2684380046 * l3 + 2.6097574011 * m3 - 0.3413193965 * s3);
    rgb[2] = Encode(-0.0041960863 * l3 - 0.7034186147 * m3 + 1.7076147010 * s3);
}

double Finite(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

}  // namespace

Interpolation InterpolationOf(psd::DescRef settings) {
    const std::string_view method = settings.Enum("gradientsInterpolationMethod");
    if (method == "Lnr ") return Interpolation::kLinear;
    if (method == "Perc") return Interpolation::kPerceptual;
    return Interpolation::kClassic;
}

GradientRamp::GradientRamp() {
    Build({Stop{0, 0.5, {0, 0, 0}}, Stop{1, 0.5, {255, 255, 255}}}, {Stop{0, 0.5, {1, 0, 0}}}, 1,
          Interpolation::kClassic);
}

GradientRamp GradientRamp::FromDescriptor(psd::DescRef gradient, Interpolation interpolation) {
    GradientRamp ramp;
    std::vector<Stop> colors, opacities;
    double smoothness = std::clamp(gradient.Number("Intr", 4096) / 4096, 0.0, 1.0);
    if (gradient.Enum("GrdF") == "ClNs") {
        // A stand-in for Photoshop's random colour noise: a seeded, reproducible walk between the
        // minimum and maximum of each channel.
        ramp.approximate = true;
        const psd::DescRef lo = gradient.Get("Mnm "), hi = gradient.Get("Mxm ");
        uint32_t seed = static_cast<uint32_t>(static_cast<int64_t>(gradient.Number("RndS", 1)));
        const auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / 16777216.0;
        };
        const bool transparency = gradient.Bool("ShTr", false);
        constexpr int kNoiseStops = 16;
        for (int i = 0; i <= kNoiseStops; ++i) {
            Stop s{static_cast<double>(i) / kNoiseStops, 0.5, {}};
            for (int c = 0; c < 3; ++c) {
                const double a = std::clamp(lo[static_cast<size_t>(c) + 1].Number(0), 0.0, 100.0);
                const double b = std::clamp(hi[static_cast<size_t>(c) + 1].Number(100), a, 100.0);
                s.value[c] = 2.55 * (a + (b - a) * next());
            }
            colors.push_back(s);
            opacities.push_back(Stop{s.location, 0.5, {transparency ? next() : 1.0, 0, 0}});
        }
        smoothness = 1;
    } else {
        const psd::DescRef cs = gradient.Get("Clrs"), ts = gradient.Get("Trns");
        for (size_t i = 0; i < std::min(cs.Size(), kMaxStops); ++i) {
            const psd::DescRef s = cs[i];
            std::optional<Rgb> c = ColorIn(s);
            if (!c) {
                // Foreground and background stops carry no colour of their own: black and white are
                // Photoshop's defaults.
                const std::string_view type = s.Enum("Type");
                if (type == "FrgC")
                    c = Rgb{0, 0, 0};
                else if (type == "BckC")
                    c = Rgb{255, 255, 255};
                else {
                    ramp.problem = "a gradient stop without a colour";
                    continue;
                }
            }
            colors.push_back(Stop{std::clamp(s.Number("Lctn", 0) / 4096, 0.0, 1.0),
                                  std::clamp(s.Number("Mdpn", 50) / 100, 0.0, 1.0),
                                  {c->r, c->g, c->b}});
        }
        for (size_t i = 0; i < std::min(ts.Size(), kMaxStops); ++i) {
            const psd::DescRef s = ts[i];
            opacities.push_back(Stop{std::clamp(s.Number("Lctn", 0) / 4096, 0.0, 1.0),
                                     std::clamp(s.Number("Mdpn", 50) / 100, 0.0, 1.0),
                                     {std::clamp(s.Number("Opct", 100) / 100, 0.0, 1.0), 0, 0}});
        }
        if (cs.Size() > kMaxStops || ts.Size() > kMaxStops) ramp.problem = "a gradient with too many stops";
    }
    if (colors.empty()) {
        if (ramp.problem.empty()) ramp.problem = "a gradient without colour stops";
        return ramp;
    }
    if (opacities.empty()) opacities.push_back(Stop{0, 0.5, {1, 0, 0}});
    ramp.Build(std::move(colors), std::move(opacities), smoothness, interpolation);
    return ramp;
}

GradientRamp GradientRamp::FromStops(std::vector<Stop> colors, std::vector<Stop> opacities, double smoothness,
                                     Interpolation interpolation) {
    GradientRamp ramp;
    if (colors.empty()) return ramp;
    if (opacities.empty()) opacities.push_back(Stop{0, 0.5, {1, 0, 0}});
    ramp.Build(std::move(colors), std::move(opacities), std::clamp(smoothness, 0.0, 1.0), interpolation);
    return ramp;
}

void GradientRamp::Build(std::vector<Stop> colors, std::vector<Stop> opacities, double smoothness,
                         Interpolation interpolation) {
    // Stops in order of location; stops at one location keep their stored order.
    const auto byLocation = [](const Stop& a, const Stop& b) { return a.location < b.location; };
    std::stable_sort(colors.begin(), colors.end(), byLocation);
    std::stable_sort(opacities.begin(), opacities.end(), byLocation);
    // Colours mix in the space asked for.
    for (Stop& s : colors) {
        if (interpolation == Interpolation::kLinear)
            for (double& v : s.value)
                v = Decode(v);
        else if (interpolation == Interpolation::kPerceptual) {
            double lab[3];
            ToOklab(s.value, lab);
            std::copy(lab, lab + 3, s.value);
        }
    }
    // Smoothness makes the ramp a cubic through the stops: at each stop the slope is the mean of the
    // slopes of the two segments beside it (flat beyond the ends), blended with the segment's own
    // straight slope by 1 - smoothness. Between two stops that is (1 - s/2) u + s/2 u^2 (3 - 2u).
    const auto slopes = [&](const std::vector<Stop>& stops, int channels) {
        // Per stop and channel: the slope each side would have at full smoothness.
        std::vector<std::array<double, 3>> m(stops.size(), std::array<double, 3>{});
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
            const double span = stops[i + 1].location - stops[i].location;
            if (span <= 0) continue;  // a hard step: no slope to share
            for (int c = 0; c < channels; ++c) {
                const double d = (stops[i + 1].value[c] - stops[i].value[c]) / span;
                m[i][static_cast<size_t>(c)] += d / 2;
                m[i + 1][static_cast<size_t>(c)] += d / 2;
            }
        }
        return m;
    };
    // The value of stops at t: the segment's share u bent by its midpoint, then on the cubic.
    const auto sample = [&](const std::vector<Stop>& stops, const std::vector<std::array<double, 3>>& m,
                            double t, int channels, double* out) {
        size_t i = 0;
        while (i < stops.size() && stops[i].location <= t)
            ++i;
        if (i == 0 || i == stops.size()) {
            const Stop& s = stops[i == 0 ? 0 : stops.size() - 1];
            std::copy(s.value, s.value + channels, out);
            return;
        }
        const Stop& a = stops[i - 1];
        const Stop& b = stops[i];
        const double span = b.location - a.location;
        double u = span > 0 ? (t - a.location) / span : 1;
        const double mid = std::clamp(b.midpoint, 0.001, 0.999);
        u = u < mid ? 0.5 * u / mid : 0.5 + 0.5 * (u - mid) / (1 - mid);
        const double h10 = u * (1 - u) * (1 - u), h11 = u * u * (u - 1), h01 = u * u * (3 - 2 * u);
        for (int c = 0; c < channels; ++c) {
            const double v = b.value[c] - a.value[c];
            const double m0 = (1 - smoothness) * v + smoothness * span * m[i - 1][static_cast<size_t>(c)];
            const double m1 = (1 - smoothness) * v + smoothness * span * m[i][static_cast<size_t>(c)];
            out[c] = a.value[c] + v * h01 + m0 * h10 + m1 * h11;
        }
    };
    const auto colorSlopes = slopes(colors, 3), opacitySlopes = slopes(opacities, 1);
    table.assign(static_cast<size_t>(kSteps + 1) * 4, 0.0f);
    table8.assign(static_cast<size_t>(kSteps + 1) * 4, 0);
    for (int i = 0; i <= kSteps; ++i) {
        const double t = static_cast<double>(i) / kSteps;
        double c[3], o = 1;
        sample(colors, colorSlopes, t, 3, c);
        sample(opacities, opacitySlopes, t, 1, &o);
        if (interpolation == Interpolation::kLinear) {
            for (double& v : c)
                v = Encode(v);
        } else if (interpolation == Interpolation::kPerceptual) {
            double rgb[3];
            FromOklab(c, rgb);
            std::copy(rgb, rgb + 3, c);
        }
        float* e = &table[static_cast<size_t>(i) * 4];
        uint8_t* e8 = &table8[static_cast<size_t>(i) * 4];
        for (int ch = 0; ch < 3; ++ch) {
            e[ch] = static_cast<float>(std::clamp(c[ch], 0.0, 255.0));
            e8[ch] = static_cast<uint8_t>(std::lround(e[ch]));
        }
        e[3] = static_cast<float>(std::clamp(o, 0.0, 1.0));
        e8[3] = static_cast<uint8_t>(std::lround(e[3] * 255));
    }
}

void GradientRamp::At(double t, double rgba[4]) const {
    const double p = std::clamp(Finite(t, 0), 0.0, 1.0) * kSteps;
    const auto i = static_cast<size_t>(p);
    const size_t j = std::min<size_t>(i + 1, kSteps);
    const double f = p - static_cast<double>(i);
    for (int c = 0; c < 4; ++c)
        rgba[c] = table[i * 4 + c] + (table[j * 4 + c] - table[i * 4 + c]) * f;
}

const uint8_t* GradientRamp::At8(double t) const {
    const double p = std::clamp(Finite(t, 0), 0.0, 1.0) * kSteps;
    return &table8[static_cast<size_t>(std::lround(p)) * 4];
}

GradientPlacement GradientPlacement::FromDescriptor(psd::DescRef settings) {
    GradientPlacement p;
    const std::string_view type = settings.Enum("Type");
    if (type == "Lnr " || type.empty())
        p.style = GradientStyle::kLinear;
    else if (type == "Rdl ")
        p.style = GradientStyle::kRadial;
    else if (type == "Angl")
        p.style = GradientStyle::kAngle;
    else if (type == "Rflc")
        p.style = GradientStyle::kReflected;
    else if (type == "Dmnd")
        p.style = GradientStyle::kDiamond;
    else
        p.knownStyle = false;
    p.angle = std::clamp(settings.Number("Angl", 90), -3600.0, 3600.0);
    p.scale = std::clamp(settings.Number("Scl ", 100) / 100, 0.001, 1000.0);
    p.reverse = settings.Bool("Rvrs", false);
    p.align = settings.Bool("Algn", true);
    p.dither = settings.Bool("Dthr", false);
    const psd::DescRef offset = settings.Get("Ofst");
    p.offsetX = std::clamp(offset.Number("Hrzn", 0), -1e5, 1e5);
    p.offsetY = std::clamp(offset.Number("Vrtc", 0), -1e5, 1e5);
    return p;
}

GradientField::GradientField(const GradientPlacement& p, const Box& box)
    : style(p.style), reverse(p.reverse) {
    const double w = std::max(0.0, box.right - box.left), h = std::max(0.0, box.bottom - box.top);
    cx = (box.left + box.right) / 2 + p.offsetX / 100 * w;
    cy = (box.top + box.bottom) / 2 + p.offsetY / 100 * h;
    const double a = p.angle * kPi / 180;
    const double dx = std::cos(a), dy = -std::sin(a);
    // As long as the box is across at the angle.
    const double across = std::min(std::abs(dx) > 1e-9 ? w / std::abs(dx) : 1e300,
                                   std::abs(dy) > 1e-9 ? h / std::abs(dy) : 1e300);
    const double half = std::clamp(across * p.scale / 2, 0.0, 1e7);
    // The ends on whole pixels; a value a hair below a whole number (the file's fixed point) counts as it.
    const auto whole = [](double v) { return std::floor(v + 1e-3); };
    sx = whole(cx - half * dx);
    sy = whole(cy - half * dy);
    const double ex = whole(cx + half * dx), ey = whole(cy + half * dy);
    if (style == GradientStyle::kLinear) {
        vx = ex - sx;
        vy = ey - sy;
    } else {
        vx = ex - cx;
        vy = ey - cy;
    }
    const double n2 = vx * vx + vy * vy;
    inverse2 = n2 > 1e-12 ? 1 / n2 : 0;
    baseAngle = std::atan2(-vy, vx);
}

void GradientField::Row(int64_t y, int64_t x0, int64_t n, float* out) const {
    const double py = static_cast<double>(y);
    for (int64_t i = 0; i < n; ++i) {
        const double px = static_cast<double>(x0 + i);
        double t;
        if (style == GradientStyle::kLinear) {
            t = inverse2 == 0 ? 0 : ((px - sx) * vx + (py - sy) * vy) * inverse2;
        } else {
            const double rx = px - cx, ry = py - cy;
            const double u = (rx * vx + ry * vy) * inverse2, v = (ry * vx - rx * vy) * inverse2;
            switch (style) {
                case GradientStyle::kRadial:
                    t = inverse2 == 0 ? 1 : std::sqrt(u * u + v * v);
                    break;
                case GradientStyle::kReflected:
                    t = inverse2 == 0 ? 1 : std::abs(u);
                    break;
                case GradientStyle::kDiamond:
                    t = inverse2 == 0 ? 1 : std::abs(u) + std::abs(v);
                    break;
                default: {  // angle: clockwise from the gradient's direction
                    double turn = (baseAngle - std::atan2(-ry, rx)) / (2 * kPi);
                    turn -= std::floor(turn);
                    t = turn;
                }
            }
        }
        t = std::clamp(t, 0.0, 1.0);
        out[i] = static_cast<float>(reverse ? 1 - t : t);
    }
}

}  // namespace paint
