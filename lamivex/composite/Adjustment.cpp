#include "composite/Adjustment.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "composite/BlendModes.h"
#include "format/BlockCursor.h"
#include "format/Descriptor.h"
#include "paint/DescriptorColor.h"
#include "paint/Gradient.h"

namespace adjust {

namespace {

uint8_t Byte(double v) {
    return static_cast<uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// Levels: a version, then up to 29 records of five numbers (input floor and ceiling, output floor and
// ceiling, gamma x 100): the composite first, then the channels. A channel's own record applies first,
// the composite's after it (measured: the other order is 38 % within 1 on pt18 levels_rgb).
std::optional<Adjustment> ReadLevels(const CZanBytes& data) {
    BlockCursor c(data);
    c.U16();
    if (!c.Has(10)) return std::nullopt;  // not even the composite's record
    Table master = Identity();
    Adjustment a;
    a.tables = {Identity(), Identity(), Identity()};
    for (int32_t k = 0; k < 4 && c.Has(10); ++k) {
        const int32_t inLow = c.S16(), inHigh = c.S16(), outLow = c.S16(), outHigh = c.S16(), gamma = c.S16();
        const Table t = LevelsTable(inLow, inHigh, outLow, outHigh, gamma);
        // A strong gamma's start near black is Photoshop's to within 2 (pt18 levels_rgb's 2.12, with the
        // slope limited), not exactly; 1.38 is exact there.
        if (gamma > 150 && inHigh > inLow)
            a.approximation = "a levels gamma above 1.5 is applied to within 2 levels near black";
        if (k == 0)
            master = t;
        else
            a.tables[static_cast<size_t>(k - 1)] = t;
    }
    if (c.failed) return std::nullopt;
    for (size_t k = 0; k < 3; ++k)
        a.tables[k] = Then(a.tables[k], master);
    return a;
}

// Curves: a byte that says whether the curves are free-drawn maps, a version, a bit set of the curves
// present (bit 0 the composite, then the channels), then each curve: 256 values for a map, else a
// count and (output, input) points. As with levels, a channel's curve applies before the composite's.
std::optional<Adjustment> ReadCurves(const CZanBytes& data) {
    BlockCursor c(data);
    const bool map = c.U8() != 0;
    c.U16();
    const uint32_t present = c.U32();
    std::array<Table, 4> curves{Identity(), Identity(), Identity(), Identity()};
    for (uint32_t bit = 0; bit < 32 && !c.failed; ++bit) {
        if ((present & (1u << bit)) == 0) continue;
        Table t = Identity();
        if (map) {
            for (uint8_t& v : t)
                v = c.U8();
        } else {
            const uint16_t count = c.U16();
            if (!c.Has(uint64_t{count} * 4)) return std::nullopt;
            std::vector<std::array<int32_t, 2>> points(count);
            for (auto& p : points) {
                p[1] = c.S16();
                p[0] = c.S16();
            }
            t = CurveTable(std::move(points));
        }
        if (bit < 4) curves[bit] = t;
    }
    if (c.failed) return std::nullopt;
    Adjustment a;
    for (size_t k = 0; k < 3; ++k)
        a.tables[k] = Then(curves[k + 1], curves[0]);
    return a;
}

// Exposure: a version, then exposure (stops), offset and gamma as 32-bit floats.
std::optional<Adjustment> ReadExposure(const CZanBytes& data) {
    BlockCursor c(data);
    c.U16();
    const double exposure = c.F32(), offset = c.F32(), gamma = c.F32();
    if (c.failed) return std::nullopt;
    const std::optional<Table> t = ExposureTable(exposure, offset, gamma);
    if (!t) return std::nullopt;
    Adjustment a;
    a.tables = {*t, *t, *t};
    return a;
}

// Posterize and threshold: a 16-bit count (and two bytes of padding).
std::optional<int32_t> ReadLevel(const CZanBytes& data) {
    BlockCursor c(data);
    const int32_t v = c.U16();
    if (c.failed) return std::nullopt;
    return v;
}

std::optional<Adjustment> ReadHueSaturation(const CZanBytes& data) {
    BlockCursor c(data);
    c.U16();
    Adjustment a;
    a.kind = Adjustment::Kind::kHueSaturation;
    HueSaturation& h = a.hueSaturation;
    h.colorize = c.U8() != 0;
    c.U8();
    for (int32_t& v : h.colorization)
        v = c.S16();
    for (int32_t& v : h.master)
        v = c.S16();
    for (HueSaturation::Range& r : h.ranges) {
        for (int32_t& v : r.hues)
            v = c.S16();
        for (int32_t& v : r.settings)
            v = c.S16();
    }
    if (c.failed) return std::nullopt;
    h.Prepare();
    // Saturation (largest difference 7 where ranges of +89 and -92 overlap) and colorize (3) are not yet
    // exact; a hue turn is (pt18 clip-adjustment), and no stored image measures lightness alone.
    bool saturates = h.colorize || h.master[1] != 0;
    for (const HueSaturation::Range& r : h.ranges)
        saturates = saturates || r.settings[1] != 0;
    if (saturates)
        a.approximation = std::string("a hue/saturation adjustment's ") +
                          (h.colorize ? "colorize" : "saturation") + " is applied to within a few levels";
    return a;
}

std::optional<Adjustment> ReadColorBalance(const CZanBytes& data) {
    BlockCursor c(data);
    Adjustment a;
    a.kind = Adjustment::Kind::kColorBalance;
    for (auto& band : a.colorBalance.shifts)
        for (int32_t& v : band)
            v = c.S16();
    a.colorBalance.preserveLuminosity = c.Has(1) ? c.U8() != 0 : true;
    if (c.failed) return std::nullopt;
    return a;
}

// A version, monochrome, then per output channel the red, green, blue and (CMYK's) black percentages
// and a constant.
std::optional<Adjustment> ReadChannelMixer(const CZanBytes& data) {
    BlockCursor c(data);
    c.U16();
    Adjustment a;
    a.kind = Adjustment::Kind::kChannelMixer;
    a.channelMixer.monochrome = c.U16() != 0;
    const size_t rows = a.channelMixer.monochrome ? 1 : 3;
    for (size_t k = 0; k < rows; ++k) {
        auto& row = a.channelMixer.rows[k];
        row[0] = c.S16();
        row[1] = c.S16();
        row[2] = c.S16();
        c.S16();
        row[3] = c.S16();
    }
    if (c.failed) return std::nullopt;
    return a;
}

// A version, the method (1: absolute), then ten records of cyan, magenta, yellow and black of which the
// first is unused.
std::optional<Adjustment> ReadSelectiveColor(const CZanBytes& data) {
    BlockCursor c(data);
    c.U16();
    Adjustment a;
    a.kind = Adjustment::Kind::kSelectiveColor;
    a.selectiveColor.absolute = c.U16() == 1;
    for (int k = 0; k < 4; ++k)
        c.S16();
    for (auto& record : a.selectiveColor.settings)
        for (int32_t& v : record)
            v = c.S16();
    if (c.failed) return std::nullopt;
    return a;
}

// The current form in a descriptor (Brgh, Cntr, useLegacy); without one, the legacy block: brightness,
// contrast and mean as 16-bit numbers and a Lab flag. Both are tables, the same for every channel.
std::optional<Adjustment> ReadBrightnessContrast(const LayerRecord& record) {
    int32_t brightness = 0, contrast = 0;
    bool legacy = true;
    if (const InfoBlock* b = record.Block("CgEd")) {
        const psd::Descriptor d = psd::Descriptor::ParseVersioned(b->data);
        const psd::DescRef root = d.Root();
        if (!root.Get("Brgh")) return std::nullopt;
        // Numbers from the file: NaN and infinities read as 0 before the conversion to an integer.
        const auto setting = [&](const char* key) {
            const double v = root.Number(key, 0);
            return std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -1000.0, 1000.0)) : 0;
        };
        brightness = setting("Brgh");
        contrast = setting("Cntr");
        legacy = root.Bool("useLegacy", false);
    } else if (const InfoBlock* b = record.Block("brit")) {
        BlockCursor c(b->data);
        brightness = c.S16();
        contrast = c.S16();
        if (c.failed) return std::nullopt;
    } else {
        return std::nullopt;
    }
    Adjustment a;
    const Table t = BrightnessContrastTable(brightness, contrast, legacy);
    a.tables = {t, t, t};
    a.approximation = legacy ? "a legacy brightness/contrast adjustment is applied as the legacy form is "
                               "described, not measured against Photoshop"
                             : "a brightness/contrast adjustment is applied to within about 14 levels";
    return a;
}

// CIE Lab (D50) to sRGB 0..1 through XYZ, Bradford-adapted to D65.
std::array<double, 3> SrgbOfXyz(double x, double y, double z) {
    const double xd = 0.9555766 * x - 0.0230393 * y + 0.0631636 * z;
    const double yd = -0.0282895 * x + 1.0099416 * y + 0.0210077 * z;
    const double zd = 0.0122982 * x - 0.0204830 * y + 1.3299098 * z;
    const double linear[3] = {3.2404542 * xd - 1.5371385 * yd - 0.4985314 * zd,
                              -0.9692660 * xd + 1.8760108 * yd + 0.0415560 * zd,
                              0.0556434 * xd - 0.2040259 * yd + 1.0572252 * zd};
    std::array<double, 3> rgb{};
    for (size_t k = 0; k < 3; ++k) {
        const double v = std::clamp(linear[k], 0.0, 1.0);
        rgb[k] = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    }
    return rgb;
}

std::array<double, 3> SrgbOfLab(double l, double a, double b) {
    const double fy = (l + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    const auto inverse = [](double t) {
        return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29);
    };
    return SrgbOfXyz(0.9642 * inverse(fx), inverse(fy), 0.8249 * inverse(fz));
}

// Version 3 stores the colour as XYZ (three 32-bit numbers, 16.16), version 2 as a colour space and
// four components; then the density in percent and whether luminosity is kept.
std::optional<Adjustment> ReadPhotoFilter(const CZanBytes& data) {
    BlockCursor c(data);
    const uint16_t version = c.U16();
    Adjustment a;
    a.kind = Adjustment::Kind::kPhotoFilter;
    if (version == 3) {
        const double x = static_cast<int32_t>(c.U32()) / 65536.0, y = static_cast<int32_t>(c.U32()) / 65536.0,
                     z = static_cast<int32_t>(c.U32()) / 65536.0;
        a.photoFilter.color = SrgbOfXyz(x / 100, y / 100, z / 100);
    } else {
        const uint16_t space = c.U16();
        const uint16_t v0 = c.U16(), v1 = c.U16(), v2 = c.U16();
        c.U16();
        if (space == 7)
            a.photoFilter.color =
                SrgbOfLab(v0 / 100.0, static_cast<int16_t>(v1) / 100.0, static_cast<int16_t>(v2) / 100.0);
        else if (space == 0)
            a.photoFilter.color = {v0 / 65535.0, v1 / 65535.0, v2 / 65535.0};
        else
            return std::nullopt;  // HSB, CMYK and the rest: not drawn
    }
    a.photoFilter.density = static_cast<int32_t>(c.U32()) / 100.0;
    a.photoFilter.preserveLuminosity = c.U8() != 0;
    if (c.failed) return std::nullopt;
    return a;
}

// Black & White: a descriptor of the six weights (percent), the tint switch and colour.
std::optional<Adjustment> ReadBlackWhite(const CZanBytes& data) {
    const psd::Descriptor d = psd::Descriptor::ParseVersioned(data);
    if (!d.Ok()) return std::nullopt;
    const psd::DescRef root = d.Root();
    Adjustment a;
    a.kind = Adjustment::Kind::kBlackWhite;
    static constexpr const char* kKeys[6] = {"Rd  ", "Yllw", "Grn ", "Cyn ", "Bl  ", "Mgnt"};
    for (size_t i = 0; i < 6; ++i)
        a.blackWhite.weights[i] =
            static_cast<int32_t>(std::clamp(root.Number(kKeys[i], a.blackWhite.weights[i]), -200.0, 300.0));
    a.blackWhite.tint = root.Bool("useTint", false);
    if (a.blackWhite.tint) {
        const std::optional<paint::Rgb> c = paint::ColorOf(root.Get("tintColor"));
        if (!c) return std::nullopt;
        a.blackWhite.tintColor = {Byte(c->r), Byte(c->g), Byte(c->b)};
    }
    a.approximation = "a black & white adjustment is applied as worked out, not measured against Photoshop";
    return a;
}

// Vibrance: a descriptor of "vibrance" and "Strt" (saturation), each left out when 0.
std::optional<Adjustment> ReadVibrance(const CZanBytes& data) {
    const psd::Descriptor d = psd::Descriptor::ParseVersioned(data);
    if (!d.Ok()) return std::nullopt;
    const auto setting = [&](const char* key) {
        return static_cast<int32_t>(std::clamp(d.Root().Number(key, 0), -100.0, 100.0));
    };
    Adjustment a;
    a.vibrance = Vibrance{setting("vibrance"), setting("Strt")};
    if (a.vibrance.vibrance == 0 && a.vibrance.saturation == 0) {
        a.tables = {Identity(), Identity(), Identity()};
        return a;
    }
    a.kind = Adjustment::Kind::kVibrance;
    a.approximation = "a vibrance adjustment is applied as worked out, not measured against Photoshop";
    return a;
}

// Gradient Map: version (1, or 3 with the interpolation's key), reverse and dither flags, a name,
// colour stops (location 0..4096, midpoint percent, colour space, four 16-bit values, 2 spare bytes),
// transparency stops (location, midpoint, opacity 0..255), then the smoothness among noise settings.
std::optional<Adjustment> ReadGradientMap(const CZanBytes& data) {
    BlockCursor c(data);
    const uint16_t version = c.U16();
    const bool reverse = c.U8() != 0;
    c.U8();  // dither: Photoshop's noise is not reproduced
    paint::Interpolation interpolation = paint::Interpolation::kClassic;
    if (version == 3) {
        const uint32_t method = c.U32();
        if (method == 0x4C6E7220u) interpolation = paint::Interpolation::kLinear;      // "Lnr "
        if (method == 0x50657263u) interpolation = paint::Interpolation::kPerceptual;  // "Perc"
    } else if (version != 1) {
        return std::nullopt;
    }
    const uint32_t nameLength = c.U32();
    if (c.failed || !c.Has(uint64_t{nameLength} * 2)) return std::nullopt;
    c.Take(uint64_t{nameLength} * 2);
    const auto where = [](uint32_t location) { return std::clamp(location / 4096.0, 0.0, 1.0); };
    const auto midpoint = [](uint32_t percent) { return std::clamp(percent / 100.0, 0.0, 1.0); };
    std::vector<paint::GradientRamp::Stop> colors, opacities;
    const uint16_t colorCount = c.U16();
    if (!c.Has(uint64_t{colorCount} * 18)) return std::nullopt;
    for (uint16_t i = 0; i < colorCount; ++i) {
        const uint32_t location = c.U32(), mid = c.U32();
        const uint16_t space = c.U16();
        const uint16_t v0 = c.U16(), v1 = c.U16(), v2 = c.U16();
        c.U16();
        c.U16();
        if (space != 0) return std::nullopt;  // RGB stops only
        colors.push_back({where(location), midpoint(mid), {v0 / 257.0, v1 / 257.0, v2 / 257.0}});
    }
    const uint16_t opacityCount = c.U16();
    if (!c.Has(uint64_t{opacityCount} * 10)) return std::nullopt;
    for (uint16_t i = 0; i < opacityCount; ++i) {
        const uint32_t location = c.U32(), mid = c.U32();
        const uint16_t opacity = c.U16();
        opacities.push_back(
            {where(location), midpoint(mid), {std::min(opacity, uint16_t{255}) / 255.0, 0, 0}});
    }
    c.U16();  // expansion
    const uint16_t smoothness = c.U16();
    c.U16();  // length
    const uint16_t mode = c.U16();
    if (c.failed || colors.empty() || mode != 0) return std::nullopt;  // noise gradients: not drawn
    const paint::GradientRamp ramp = paint::GradientRamp::FromStops(std::move(colors), std::move(opacities),
                                                                    smoothness / 4096.0, interpolation);
    Adjustment a;
    a.kind = Adjustment::Kind::kGradientMap;
    for (size_t v = 0; v < 256; ++v) {
        const double t = v / 255.0;
        const uint8_t* rgba = ramp.At8(reverse ? 1 - t : t);
        a.gradientMap.colors[v] = {rgba[0], rgba[1], rgba[2]};
    }
    a.approximation = "a gradient map is applied as worked out, not measured against Photoshop";
    return a;
}

// Color Lookup: a version, then a descriptor. Applied only from a table the file carries; with none
// chosen it changes nothing.
std::optional<Adjustment> ReadColorLookup(const CZanBytes& data) {
    const psd::Descriptor d = psd::Descriptor::ParseVersioned(data, 2);
    if (!d.Ok()) return std::nullopt;
    const psd::DescRef root = d.Root();
    if (root.Get("profile") || root.Get("LUT3DFileData") || root.Get("LUT3DFileName")) return std::nullopt;
    Adjustment a;
    a.tables = {Identity(), Identity(), Identity()};
    return a;
}

}  // namespace

Table Identity() {
    Table t{};
    for (size_t x = 0; x < 256; ++x)
        t[x] = static_cast<uint8_t>(x);
    return t;
}

Table Then(const Table& a, const Table& b) {
    Table t{};
    for (size_t x = 0; x < 256; ++x)
        t[x] = b[a[x]];
    return t;
}

// Three stages, each rounded to 8 bits as Photoshop's are (measured on pt18 levels_rgb: 100 % exact on
// two of its four layers with them, 66-84 % exact computed in one go): the input range stretched to
// 0..255, the gamma curve, the output range.
// The steepest a levels gamma curve gets (output over input, near black), measured on pt18 levels_rgb:
// its gamma of 2.12 with the slope within 3.5 .. 4.1 has every value within 2 of Photoshop's (without
// the limit: 6).
constexpr double kLevelsSlope = 3.8;

Table LevelsTable(int32_t inLow, int32_t inHigh, int32_t outLow, int32_t outHigh, int32_t gamma100) {
    inLow = std::clamp(inLow, 0, 255);
    inHigh = std::clamp(inHigh, 0, 255);
    outLow = std::clamp(outLow, 0, 255);
    outHigh = std::clamp(outHigh, 0, 255);
    const double exponent = 100.0 / std::clamp(gamma100, 10, 999);  // Photoshop's 0.10 .. 9.99
    const int32_t span = std::max(inHigh - inLow, 1);
    Table t{};
    for (int32_t x = 0; x < 256; ++x) {
        const int32_t stretched = std::clamp(blend::RDiv((x - inLow) * 255, span), 0, 255);
        // A gamma above 1 starts steeply from black: Photoshop keeps the slope within kLevelsSlope.
        const double curved = std::floor(
            std::min(255.0 * std::pow(stretched / 255.0, exponent), kLevelsSlope * stretched) + 0.5);
        t[static_cast<size_t>(x)] = Byte(outLow + curved * (outHigh - outLow) / 255.0);
    }
    return t;
}

// A natural cubic spline through the points, flat beyond the first and the last, rounded half to even
// (a straight curve through (0, 0) and (200, 255) gives 76.5 -> 76 and 127.5 -> 128 in Photoshop's
// merged images).
Table CurveTable(std::vector<std::array<int32_t, 2>> points) {
    for (auto& p : points) {
        p[0] = std::clamp(p[0], 0, 255);
        p[1] = std::clamp(p[1], 0, 255);
    }
    // A damaged file may repeat an input: the first point given for it counts.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a[0] < b[0]; });
    points.erase(
        std::unique(points.begin(), points.end(), [](const auto& a, const auto& b) { return a[0] == b[0]; }),
        points.end());
    Table t = Identity();
    const size_t n = points.size();
    if (n < 2) return t;
    // Second derivatives m[i] of the natural spline (m[0] = m[n-1] = 0), by the tridiagonal sweep.
    std::vector<double> h(n - 1), m(n, 0.0), c(n, 0.0), d(n, 0.0);
    for (size_t i = 0; i + 1 < n; ++i)
        h[i] = points[i + 1][0] - points[i][0];
    for (size_t i = 1; i + 1 < n; ++i) {
        const double slope =
            (points[i + 1][1] - points[i][1]) / h[i] - (points[i][1] - points[i - 1][1]) / h[i - 1];
        const double diagonal = 2 * (h[i - 1] + h[i]) - h[i - 1] * c[i - 1];
        c[i] = h[i] / diagonal;
        d[i] = (6 * slope - h[i - 1] * d[i - 1]) / diagonal;
    }
    for (size_t i = n - 2; i >= 1; --i)
        m[i] = d[i] - c[i] * m[i + 1];
    size_t seg = 0;
    for (int32_t x = 0; x < 256; ++x) {
        double y;
        if (x <= points.front()[0]) {
            y = points.front()[1];
        } else if (x >= points.back()[0]) {
            y = points.back()[1];
        } else {
            while (points[seg + 1][0] < x)
                ++seg;
            // The straight part in one division of integers, so that a value halfway between two is
            // exactly that and rounds as Photoshop's does.
            const int32_t left = points[seg + 1][0] - x, right = x - points[seg][0];
            const double a = left / h[seg], b = right / h[seg];
            y = (left * points[seg][1] + right * points[seg + 1][1]) / h[seg] +
                ((a * a * a - a) * m[seg] + (b * b * b - b) * m[seg + 1]) * h[seg] * h[seg] / 6;
        }
        t[static_cast<size_t>(x)] = static_cast<uint8_t>(std::clamp(std::nearbyint(y), 0.0, 255.0));
    }
    return t;
}

// In linear light with gamma 2.2 (measured: every value within 1 on pt18 exposure_rgb, against 17 %
// off by more than 1 in the stored values themselves and 26 % through the sRGB curve): the value
// times 2^exposure plus offset, then the layer's gamma. Photoshop's own limits bound the settings.
std::optional<Table> ExposureTable(double exposure, double offset, double gamma) {
    if (!std::isfinite(exposure) || !std::isfinite(offset) || !std::isfinite(gamma)) return std::nullopt;
    const double scale = std::exp2(std::clamp(exposure, -20.0, 20.0));
    offset = std::clamp(offset, -0.5, 0.5);
    const double power = 1.0 / (2.2 * std::clamp(gamma, 0.01, 9.99));
    Table t{};
    for (size_t x = 0; x < 256; ++x) {
        const double linear = std::pow(x / 255.0, 2.2) * scale + offset;
        t[x] = Byte(255.0 * std::pow(std::max(linear, 0.0), power));
    }
    return t;
}

// Legacy: the brightness added, then the contrast as a slope about the middle, 1 + c/100 below zero and
// 100 / (100 - c) above (100 a threshold at the middle).
//
// Current: Photoshop's curve is not published. Fitted to its merged images (pt18 brightnesscontrast
// grayscale and cmyk, four layers, and psd-tools clipping-mask2's +14): the contrast first, a blend
// towards the smoothstep S-curve, then the brightness as 1 - (1 - x)^e, e above 1 brightening. Every
// measured value lies within 14 levels, 4 on average (brightness alone, +14, exact on its one colour); the
// shape is not yet exact.
Table BrightnessContrastTable(int32_t brightness, int32_t contrast, bool legacy) {
    Table t{};
    if (legacy) {
        brightness = std::clamp(brightness, -100, 100);
        contrast = std::clamp(contrast, -100, 100);
        for (int32_t x = 0; x < 256; ++x) {
            const double v = x + brightness - 127.5;
            double out;
            if (contrast >= 100)
                out = v >= 0 ? 255 : 0;
            else
                out = 127.5 + v * (contrast < 0 ? 1 + contrast / 100.0 : 100.0 / (100 - contrast));
            t[static_cast<size_t>(x)] = Byte(out);
        }
        return t;
    }
    brightness = std::clamp(brightness, -150, 150);
    contrast = std::clamp(contrast, -50, 100);
    const double s = contrast * (contrast >= 0 ? 0.00957 : 0.00906);
    const double e = brightness >= 0 ? 1 + 0.0152 * brightness : 1 / (1 - 0.01093 * brightness);
    for (int32_t x = 0; x < 256; ++x) {
        const double v = x / 255.0;
        const double contrasted = std::clamp(v + (v * v * (3 - 2 * v) - v) * s, 0.0, 1.0);
        t[static_cast<size_t>(x)] = Byte(255 * (1 - std::pow(1 - contrasted, e)));
    }
    return t;
}

// n levels: each value to the floor of its band's level (measured exact on pt18 posterize_rgb).
Table PosterizeTable(int32_t levels) {
    const int32_t n = std::clamp(levels, 2, 255);
    Table t{};
    for (int32_t x = 0; x < 256; ++x)
        t[static_cast<size_t>(x)] = static_cast<uint8_t>(x * n / 256 * 255 / (n - 1));
    return t;
}

std::optional<Adjustment> Adjustment::Read(const LayerRecord& record) {
    if (const InfoBlock* b = record.Block("levl")) return ReadLevels(b->data);
    if (const InfoBlock* b = record.Block("curv")) return ReadCurves(b->data);
    if (const InfoBlock* b = record.Block("expA")) return ReadExposure(b->data);
    if (record.Block("nvrt") != nullptr) {
        Adjustment a;
        Table t{};
        for (size_t x = 0; x < 256; ++x)
            t[x] = static_cast<uint8_t>(255 - x);
        a.tables = {t, t, t};
        return a;
    }
    if (const InfoBlock* b = record.Block("post")) {
        const std::optional<int32_t> levels = ReadLevel(b->data);
        if (!levels) return std::nullopt;
        Adjustment a;
        const Table t = PosterizeTable(*levels);
        a.tables = {t, t, t};
        return a;
    }
    if (const InfoBlock* b = record.Block("hue2")) return ReadHueSaturation(b->data);
    if (const InfoBlock* b = record.Block("hue ")) return ReadHueSaturation(b->data);
    if (const InfoBlock* b = record.Block("blnc")) return ReadColorBalance(b->data);
    if (const InfoBlock* b = record.Block("mixr")) return ReadChannelMixer(b->data);
    if (const InfoBlock* b = record.Block("selc")) return ReadSelectiveColor(b->data);
    if (const InfoBlock* b = record.Block("phfl")) return ReadPhotoFilter(b->data);
    if (const InfoBlock* b = record.Block("blwh")) return ReadBlackWhite(b->data);
    if (const InfoBlock* b = record.Block("vibA")) return ReadVibrance(b->data);
    if (const InfoBlock* b = record.Block("grdm")) return ReadGradientMap(b->data);
    if (const InfoBlock* b = record.Block("clrL")) return ReadColorLookup(b->data);
    if (const InfoBlock* b = record.Block("thrs")) {
        const std::optional<int32_t> level = ReadLevel(b->data);
        if (!level) return std::nullopt;
        Adjustment a;
        a.kind = Kind::kThreshold;
        a.level = std::clamp(*level, 1, 255);
        return a;
    }
    // Last: a generator's extra data (CgEd) is not brightness/contrast's alone.
    return ReadBrightnessContrast(record);
}

std::string Adjustment::WhyNot(const LayerRecord& record, bool inThisDocument) {
    struct Name {
        const char* key;
        const char* name;
        bool drawn;  // a kind that is drawn: only a damaged block stops it
    };
    static constexpr Name kNames[] = {
        {"levl", "levels", true},
        {"curv", "curves", true},
        {"expA", "exposure", true},
        {"nvrt", "invert", true},
        {"post", "posterize", true},
        {"thrs", "threshold", true},
        {"hue2", "hue/saturation", true},
        {"hue ", "hue/saturation", true},
        {"blnc", "color balance", true},
        {"mixr", "channel mixer", true},
        {"selc", "selective color", true},
        {"phfl", "photo filter", true},
        {"brit", "brightness/contrast", true},
        {"vibA", "vibrance", true},
        {"blwh", "black & white", true},
        {"grdm", "gradient map", true},
        {"clrL", "color lookup", false},        // drawn without a table only
        {"CgEd", "brightness/contrast", true},  // last: other kinds may carry generator data too
    };
    for (const Name& n : kNames)
        if (record.Block(n.key) != nullptr)
            return std::string(std::strchr("aeiou", n.name[0]) != nullptr ? "an " : "a ") + n.name +
                   " adjustment is not applied: " +
                   (!inThisDocument ? "it is not drawn in this colour mode and depth"
                    : n.drawn       ? "its block is damaged or of a form not known"
                                    : "its own lookup table is not drawn");
    return "an adjustment of an unknown kind is not applied";
}

void Adjustment::Apply(const uint8_t* in, uint8_t* out, int64_t n) {
    if (kind == Kind::kTables) {
        for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
            const uint8_t r = tables[0][in[0]], g = tables[1][in[1]], b = tables[2][in[2]];
            out[0] = r;
            out[1] = g;
            out[2] = b;
        }
        return;
    }
    constexpr size_t kSlots = 4096;
    if (cacheKeys.empty()) {
        cacheKeys.assign(kSlots, 0);
        cacheValues.assign(kSlots, 0);
    }
    for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
        const uint32_t key = 0x1000000u | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
        const size_t slot = (key * 0x9E3779B1u) >> 20;
        if (cacheKeys[slot] != key) {
            uint8_t pixel[4] = {in[0], in[1], in[2], 255};
            Pixels(pixel, pixel, 1);
            cacheKeys[slot] = key;
            cacheValues[slot] = uint32_t{pixel[0]} << 16 | uint32_t{pixel[1]} << 8 | pixel[2];
        }
        const uint32_t v = cacheValues[slot];
        out[0] = static_cast<uint8_t>(v >> 16);
        out[1] = static_cast<uint8_t>(v >> 8);
        out[2] = static_cast<uint8_t>(v);
    }
}

void Adjustment::Pixels(const uint8_t* in, uint8_t* out, int64_t n) const {
    switch (kind) {
        case Kind::kTables:
            return;
        case Kind::kThreshold:
            for (int64_t i = 0; i < n; ++i, in += 4, out += 4) {
                const uint8_t v = Luminosity(in) >= level ? 255 : 0;
                out[0] = out[1] = out[2] = v;
            }
            return;
        case Kind::kHueSaturation:
            return HueSaturationRow(hueSaturation, in, out, n);
        case Kind::kColorBalance:
            return ColorBalanceRow(colorBalance, in, out, n);
        case Kind::kChannelMixer:
            return ChannelMixerRow(channelMixer, in, out, n);
        case Kind::kSelectiveColor:
            return SelectiveColorRow(selectiveColor, in, out, n);
        case Kind::kPhotoFilter:
            return PhotoFilterRow(photoFilter, in, out, n);
        case Kind::kBlackWhite:
            return BlackWhiteRow(blackWhite, in, out, n);
        case Kind::kVibrance:
            return VibranceRow(vibrance, in, out, n);
        case Kind::kGradientMap:
            return GradientMapRow(gradientMap, in, out, n);
    }
}

}  // namespace adjust
