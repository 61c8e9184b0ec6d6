#include "paint/DescriptorColor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace paint {

namespace {

double Clamp255(double v) {
    return std::clamp(v, 0.0, 255.0);
}

Rgb FromHsb(double h, double s, double v) {
    h = std::fmod(h, 360.0);
    if (h < 0) h += 360;
    s = std::clamp(s, 0.0, 1.0);
    v = std::clamp(v, 0.0, 1.0);
    const double c = v * s, x = c * (1 - std::abs(std::fmod(h / 60, 2.0) - 1)), m = v - c;
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(h / 60)) {
        case 0:
            r = c, g = x;
            break;
        case 1:
            r = x, g = c;
            break;
        case 2:
            g = c, b = x;
            break;
        case 3:
            g = x, b = c;
            break;
        case 4:
            r = x, b = c;
            break;
        default:
            r = c, b = x;
            break;
    }
    return Rgb{255 * (r + m), 255 * (g + m), 255 * (b + m)};
}

// CIE Lab (D50, as Photoshop's descriptors hold it) to sRGB through XYZ, with Bradford's adaptation
// to D65.
Rgb FromLab(double l, double a, double b) {
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const auto inverse = [](double f) {
        return f > 6.0 / 29 ? f * f * f : 3 * (6.0 / 29) * (6.0 / 29) * (f - 4.0 / 29);
    };
    const double x50 = 0.96422 * inverse(fx), y50 = inverse(fy), z50 = 0.82521 * inverse(fz);
    const double x = 0.9555766 * x50 - 0.0230393 * y50 + 0.0631636 * z50;
    const double y = -0.0282895 * x50 + 1.0099416 * y50 + 0.0210077 * z50;
    const double z = 0.0122982 * x50 - 0.0204830 * y50 + 1.3299098 * z50;
    const double lin[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                           -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                           0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    double out[3];
    for (int i = 0; i < 3; ++i) {
        const double v = std::clamp(lin[i], 0.0, 1.0);
        out[i] = 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
    }
    return Rgb{out[0], out[1], out[2]};
}

}  // namespace

std::optional<Rgb> ColorOf(psd::DescRef c) {
    const std::string_view model = c.ClassId();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (model == "RGBC") {
        if (c.Get("Rd  "))
            return Rgb{Clamp255(c.Number("Rd  ", 0)), Clamp255(c.Number("Grn ", 0)),
                       Clamp255(c.Number("Bl  ", 0))};
        const double r = c.Number("redFloat", kNaN), g = c.Number("greenFloat", kNaN),
                     b = c.Number("blueFloat", kNaN);
        if (std::isnan(r) || std::isnan(g) || std::isnan(b)) return std::nullopt;
        return Rgb{Clamp255(255 * r), Clamp255(255 * g), Clamp255(255 * b)};
    }
    if (model == "HSBC")
        return FromHsb(c.Number("H   ", 0), c.Number("Strt", 0) / 100, c.Number("Brgh", 0) / 100);
    if (model == "Grsc") {
        const double v = Clamp255(255 * (1 - c.Number("Gry ", 0) / 100));
        return Rgb{v, v, v};
    }
    if (model == "CMYC") {
        const double k = 1 - std::clamp(c.Number("Blck", 0) / 100, 0.0, 1.0);
        const auto ink = [&](const char* key) {
            return Clamp255(255 * (1 - std::clamp(c.Number(key, 0) / 100, 0.0, 1.0)) * k);
        };
        return Rgb{ink("Cyn "), ink("Mgnt"), ink("Ylw ")};
    }
    if (model == "LbCl") return FromLab(c.Number("Lmnc", 0), c.Number("A   ", 0), c.Number("B   ", 0));
    return std::nullopt;
}

}  // namespace paint
