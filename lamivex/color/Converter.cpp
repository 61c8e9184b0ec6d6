#include "Converter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "ColorLut.h"
#include "Inks.h"
#include "Profiles.h"
#include "SrgbCurve.h"

namespace color {

namespace {

// Grid points a side of the tables: 17 for CMYK (as LittleCMS samples four-input profiles at this
// resolution's cost), 33 for three inputs.
constexpr int kCmykPoints = 17;
constexpr int kCubePoints = 33;

// Pixels converted at a time where a step needs a buffer of its own (on the stack).
constexpr int64_t kChunk = 256;

template <typename T>
inline T At(const void* row, int64_t i, ptrdiff_t step) {
    return static_cast<const T*>(row)[i * step];
}

// Writes pixels of one output kind: values in the output's own range (0..255 or 0..65535).
struct Writer {
    void* out;
    Output output;

    bool Wide() const { return output == Output::kRgba16; }
    void Rgb(int64_t i, uint32_t r, uint32_t g, uint32_t b) const {
        if (Wide()) {
            uint16_t* p = static_cast<uint16_t*>(out) + i * 4;
            p[0] = static_cast<uint16_t>(r), p[1] = static_cast<uint16_t>(g), p[2] = static_cast<uint16_t>(b);
            return;
        }
        uint8_t* p = static_cast<uint8_t*>(out) + i * 4;
        if (output == Output::kBgra8) std::swap(r, b);
        p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b);
    }
    void Alpha(int64_t i, uint32_t a) const {
        if (Wide())
            static_cast<uint16_t*>(out)[i * 4 + 3] = static_cast<uint16_t>(a);
        else
            static_cast<uint8_t*>(out)[i * 4 + 3] = static_cast<uint8_t>(a);
    }
    Writer Shifted(int64_t i) const {
        return Writer{Wide() ? static_cast<void*>(static_cast<uint16_t*>(out) + i * 4)
                             : static_cast<void*>(static_cast<uint8_t*>(out) + i * 4),
                      output};
    }
};

// A sample in the output's range: integers rescaled exactly, floats clamped and scaled (curve for
// colours of light).
inline uint32_t Level(uint8_t v, bool wide) {
    return wide ? To16(v) : v;
}
inline uint32_t Level(uint16_t v, bool wide) {
    return wide ? v : To8(v);
}
inline uint32_t Light(float v, bool wide) {
    return wide ? EncodeSrgb16(v) : EncodeSrgb8(v);
}
inline uint32_t Plain(float v, bool wide) {
    return wide ? Scale16(v) : Scale8(v);
}

void WriteAlpha(const Rows& rows, Depth depth, int64_t n, const Writer& w) {
    const bool wide = w.Wide();
    if (rows.alpha == nullptr) {
        const uint32_t opaque = wide ? 65535 : 255;
        for (int64_t i = 0; i < n; ++i)
            w.Alpha(i, opaque);
        return;
    }
    for (int64_t i = 0; i < n; ++i) {
        switch (depth) {
            case Depth::k16:
                w.Alpha(i, Level(At<uint16_t>(rows.alpha, i, rows.step), wide));
                break;
            case Depth::k32:
                w.Alpha(i, Plain(At<float>(rows.alpha, i, rows.step), wide));
                break;
            default:
                w.Alpha(i, Level(At<uint8_t>(rows.alpha, i, rows.step), wide));
        }
    }
}

// 32-bit samples as 16-bit ones (clamped and scaled), for the tables that take 16-bit inputs: CMYK and
// Lab, which Photoshop does not keep at 32 bits.
void Narrow(const Rows& rows, int channels, int64_t n, uint16_t (*to)[kChunk]) {
    for (int c = 0; c < channels; ++c)
        for (int64_t i = 0; i < n; ++i)
            to[c][i] = Scale16(At<float>(rows.color[c], i, rows.step));
}

// RGB through its profile, a chunk at a time: LittleCMS takes interleaved pixels.
void ManagedRgb(const ToSrgb& to, Depth depth, const Rows& rows, int64_t n, const Writer& w) {
    const bool wide = w.Wide();
    const ptrdiff_t step = rows.step;
    for (int64_t i = 0; i < n; i += kChunk) {
        const int64_t m = std::min(kChunk, n - i);
        uint16_t rgb16[kChunk * 3];
        if (depth == Depth::k32) {
            // Linear light in the profile's primaries to linear sRGB, then the sRGB curve.
            float in[kChunk * 3], lin[kChunk * 3];
            for (int64_t j = 0; j < m; ++j)
                for (int c = 0; c < 3; ++c)
                    in[j * 3 + c] = std::clamp(At<float>(rows.color[c], i + j, step), 0.0f, 1.0f);
            to.Sample(in, lin, static_cast<size_t>(m));
            for (int64_t j = 0; j < m; ++j)
                w.Rgb(i + j, Light(lin[j * 3], wide), Light(lin[j * 3 + 1], wide),
                      Light(lin[j * 3 + 2], wide));
            continue;
        }
        if (depth == Depth::k16) {
            for (int64_t j = 0; j < m; ++j)
                for (int c = 0; c < 3; ++c)
                    rgb16[j * 3 + c] = At<uint16_t>(rows.color[c], i + j, step);
        } else {
            auto* rgb8 = reinterpret_cast<uint8_t*>(rgb16);
            for (int64_t j = 0; j < m; ++j)
                for (int c = 0; c < 3; ++c)
                    rgb8[j * 3 + c] = At<uint8_t>(rows.color[c], i + j, step);
        }
        uint16_t out[kChunk * 3];
        to.Direct(rgb16, out, static_cast<size_t>(m), wide);
        const auto* out8 = reinterpret_cast<const uint8_t*>(out);
        for (int64_t j = 0; j < m; ++j) {
            if (wide)
                w.Rgb(i + j, out[j * 3], out[j * 3 + 1], out[j * 3 + 2]);
            else
                w.Rgb(i + j, out8[j * 3], out8[j * 3 + 1], out8[j * 3 + 2]);
        }
    }
}

// Whether a profile maps every colour of a 9-point grid to itself within an eighth of an 8-bit step: a
// profile that is sRGB in all but name.
bool NearlyIdentity(const ToSrgb& to) {
    constexpr int kPoints = 9;
    std::vector<float> in(kPoints * kPoints * kPoints * 3), out(in.size()), grid(in.size());
    for (size_t k = 0; k < in.size(); ++k) {
        size_t node = k / 3;
        for (size_t c = 2 - k % 3; c > 0; --c)
            node /= kPoints;
        grid[k] = in[k] = static_cast<float>(node % kPoints) / (kPoints - 1);
    }
    to.Sample(in.data(), out.data(), in.size() / 3);
    for (size_t k = 0; k < out.size(); ++k)
        if (std::abs(out[k] - grid[k]) > 0.125f / 255) return false;
    return true;
}

}  // namespace

struct Converter::Tables {
    std::unique_ptr<ColorLut> lut;                       // CMYK and Lab
    std::unique_ptr<ToSrgb> rgb;                         // RGB through its profile (32 bits: its linear form)
    std::array<std::array<uint16_t, 3>, 256> palette{};  // indexed, and grey through a profile: 16 bits
    std::vector<uint16_t> grey16;                        // grey through a profile at 16 bits: 4097 points
    bool greyTable = false;                              // palette (and grey16) hold grey through a profile
    Inks inks;
};

Converter::Converter(const Source& s, bool managed) : source(s), tables(std::make_unique<Tables>()) {
    Tables& t = *tables;
    std::string why;
    const auto profile = [&](ToSrgb::Space space, bool linearRgb) -> std::unique_ptr<ToSrgb> {
        if (s.iccProfile == nullptr || s.iccProfileSize == 0) return nullptr;
        return ToSrgb::FromProfile(s.iccProfile, s.iccProfileSize, space, linearRgb, &why);
    };
    const auto lutOf = [&](const ToSrgb& to, int inputs, int points, const ColorLut::Axis* axes) {
        return std::make_unique<ColorLut>(
            inputs, points, axes, [&](const float* in, float* out, size_t count) {
                // The grid's 0..1 along an axis to the 0..1 of 8-bit samples that the profile side takes.
                std::vector<float> values(in, in + count * static_cast<size_t>(inputs));
                for (size_t k = 0; k < values.size(); ++k)
                    values[k] *= static_cast<float>(axes[k % static_cast<size_t>(inputs)].full8) / 255.0f;
                to.Sample(values.data(), out, count);
            });
    };
    const ColorLut::Axis plain[4] = {};

    switch (s.mode) {
        case Mode::kCmyk: {
            const auto to = profile(ToSrgb::Space::kCmyk, false);
            if (to != nullptr) {
                t.lut = lutOf(*to, 4, kCmykPoints, plain);
                path = Route::kProfile;
            } else {
                path = Route::kCmykFormula;
                caveat = (why.empty() ? std::string("CMYK without an embedded colour profile") : why) +
                         ": converted by the plain ink formula, not colour-managed";
            }
            break;
        }
        case Mode::kLab: {
            // a and b of 16-bit Lab are centred on 32768, 256 to a unit.
            // The grid's last point lies one past the largest a and b (128), so that 0 falls on a point:
            // neutral greys and white are not mixed with the colours on either side.
            const ColorLut::Axis lab[3] = {{255, 65535}, {256, 65536}, {256, 65536}};
            t.lut = lutOf(*ToSrgb::FromLab(), 3, kCubePoints, lab);
            path = Route::kLab;
            break;
        }
        case Mode::kRgb: {
            if (!managed) break;
            const bool linear = s.depth == Depth::k32;
            auto to = profile(ToSrgb::Space::kRgb, linear);
            if (to == nullptr || (!linear && NearlyIdentity(*to)))
                break;  // sRGB in all but name: exact as stored
            if (!linear && !to->PrepareDirect(s.depth == Depth::k16)) {
                why = "the embedded colour profile cannot be used";
                break;
            }
            t.rgb = std::move(to);
            path = Route::kProfile;
            break;
        }
        case Mode::kIndexed: {
            for (size_t k = 0; k < 256; ++k)
                for (size_t c = 0; c < 3; ++c) {
                    const size_t at = c * 256 + k;
                    t.palette[k][c] = To16(at < s.colorModeDataSize ? s.colorModeData[at] : 0);
                }
            if (!managed) break;
            const auto to = profile(ToSrgb::Space::kRgb, false);
            if (to == nullptr) break;
            std::vector<float> in(256 * 3), out(256 * 3);
            for (size_t k = 0; k < 256 * 3; ++k)
                in[k] = static_cast<float>(t.palette[k / 3][k % 3]) / 65535.0f;
            to->Sample(in.data(), out.data(), 256);
            for (size_t k = 0; k < 256 * 3; ++k)
                t.palette[k / 3][k % 3] = Scale16(out[k]);
            path = Route::kProfile;
            break;
        }
        case Mode::kGrayscale:
        case Mode::kDuotone: {
            // 32-bit grey is linear light: grey has no primaries, so its profile changes nothing there.
            if (!managed || s.depth == Depth::k32) break;
            const auto to = profile(ToSrgb::Space::kGray, false);
            if (to == nullptr) break;
            std::vector<float> in(4097), out(4097 * 3);
            for (size_t k = 0; k < 256; ++k)
                in[k] = static_cast<float>(k) / 255.0f;
            to->Sample(in.data(), out.data(), 256);
            for (size_t k = 0; k < 256 * 3; ++k)
                t.palette[k / 3][k % 3] = Scale16(out[k]);
            for (size_t k = 0; k < 4097; ++k)
                in[k] = static_cast<float>(k) / 4096.0f;
            to->Sample(in.data(), out.data(), 4097);
            t.grey16.resize(4097);
            for (size_t k = 0; k < 4097; ++k)
                t.grey16[k] = Scale16(out[k * 3 + 1]);  // green: grey maps to neutral grey
            t.greyTable = true;
            path = Route::kProfile;
            break;
        }
        case Mode::kMultichannel:
            t.inks = Inks(s.displayInfo, s.displayInfoSize, s.colorChannels);
            if (t.inks.Any()) path = Route::kInks;
            break;
        default:
            break;
    }
    if (managed && path == Route::kStored && !why.empty()) caveat = why + ": the colours are as stored";
    source.colorModeData = source.iccProfile = source.displayInfo = nullptr;
}

Converter::~Converter() = default;

void Converter::Convert(const Rows& rows, int64_t n, Output output, void* out) const {
    const Writer w{out, output};
    const bool wide = w.Wide();
    const Depth depth = source.depth;
    const ptrdiff_t step = rows.step;
    const Tables& t = *tables;
    WriteAlpha(rows, depth, n, w);

    // Rows through a table of colours: three (four) inputs at 8 or 16 bits, 32 narrowed to 16 first.
    const auto throughLut = [&](int inputs) {
        if (depth == Depth::k8) {
            const uint8_t* in[4];
            for (int c = 0; c < inputs; ++c)
                in[c] = static_cast<const uint8_t*>(rows.color[c]);
            if (wide)
                t.lut->Row8To16(in, step, n, static_cast<uint16_t*>(out));
            else
                t.lut->Row8(in, step, n, static_cast<uint8_t*>(out), output == Output::kBgra8);
            return;
        }
        const auto row16 = [&](const uint16_t* const* in, ptrdiff_t s, int64_t m, const Writer& to) {
            if (wide)
                t.lut->Row16To16(in, s, m, static_cast<uint16_t*>(to.out));
            else
                t.lut->Row16(in, s, m, static_cast<uint8_t*>(to.out), output == Output::kBgra8);
        };
        if (depth == Depth::k16) {
            const uint16_t* in[4];
            for (int c = 0; c < inputs; ++c)
                in[c] = static_cast<const uint16_t*>(rows.color[c]);
            row16(in, step, n, w);
            return;
        }
        uint16_t buffer[4][kChunk];
        for (int64_t i = 0; i < n; i += kChunk) {
            const int64_t m = std::min(kChunk, n - i);
            Rows part = rows;
            for (int c = 0; c < inputs; ++c)
                part.color[c] = static_cast<const float*>(rows.color[c]) + i * step;
            Narrow(part, inputs, m, buffer);
            const uint16_t* in[4] = {buffer[0], buffer[1], buffer[2], buffer[3]};
            row16(in, 1, m, w.Shifted(i));
        }
    };

    // One grey channel (channel 0) replicated, or through the grey profile's tables.
    const auto grey = [&] {
        const void* g = rows.color[0];
        for (int64_t i = 0; i < n; ++i) {
            uint32_t v;
            if (depth == Depth::k8) {
                const uint8_t s = At<uint8_t>(g, i, step);
                v = t.greyTable ? (wide ? t.palette[s][1] : To8(t.palette[s][1])) : Level(s, wide);
            } else if (depth == Depth::k16) {
                const uint16_t s = At<uint16_t>(g, i, step);
                if (t.greyTable) {
                    // Between the two of 4097 points around s.
                    const uint32_t p = s * 4096u, k = p / 65535, f = p % 65535;
                    const uint32_t a = t.grey16[k], b = t.grey16[std::min<uint32_t>(k + 1, 4096)];
                    const auto v16 = static_cast<uint16_t>((a * (65535 - f) + b * f + 32767) / 65535);
                    v = wide ? v16 : To8(v16);
                } else {
                    v = Level(s, wide);
                }
            } else {
                v = Light(At<float>(g, i, step), wide);
            }
            w.Rgb(i, v, v, v);
        }
    };

    switch (source.mode) {
        case Mode::kBitmap: {
            if (depth != Depth::k1) {
                grey();
                return;
            }
            const uint32_t white = wide ? 65535 : 255;
            for (int64_t i = 0; i < n; ++i) {
                const uint32_t v = At<uint8_t>(rows.color[0], i, step) != 0 ? 0 : white;
                w.Rgb(i, v, v, v);
            }
            return;
        }
        case Mode::kGrayscale:
        case Mode::kDuotone:
            grey();
            return;
        case Mode::kIndexed:
            for (int64_t i = 0; i < n; ++i) {
                const uint32_t k = depth == Depth::k8 ? At<uint8_t>(rows.color[0], i, step)
                                   : depth == Depth::k16
                                       ? std::min<uint32_t>(At<uint16_t>(rows.color[0], i, step), 255)
                                       : Scale8(At<float>(rows.color[0], i, step));
                const auto& c = t.palette[k];
                if (wide)
                    w.Rgb(i, c[0], c[1], c[2]);
                else
                    w.Rgb(i, To8(c[0]), To8(c[1]), To8(c[2]));
                if (static_cast<int32_t>(k) == source.transparentIndex) w.Alpha(i, 0);
            }
            return;
        case Mode::kRgb:
            if (t.rgb != nullptr) {
                ManagedRgb(*t.rgb, depth, rows, n, w);
                return;
            }
            for (int64_t i = 0; i < n; ++i) {
                uint32_t v[3];
                for (int c = 0; c < 3; ++c)
                    v[c] = depth == Depth::k8    ? Level(At<uint8_t>(rows.color[c], i, step), wide)
                           : depth == Depth::k16 ? Level(At<uint16_t>(rows.color[c], i, step), wide)
                                                 : Light(At<float>(rows.color[c], i, step), wide);
                w.Rgb(i, v[0], v[1], v[2]);
            }
            return;
        case Mode::kCmyk:
            if (t.lut != nullptr) {
                throughLut(4);
                return;
            }
            // The plain formula on the stored values (1 no ink): red = cyan x black, and so on.
            for (int64_t i = 0; i < n; ++i) {
                uint32_t v[4];
                for (int c = 0; c < 4; ++c)
                    v[c] = depth == Depth::k8    ? To16(At<uint8_t>(rows.color[c], i, step))
                           : depth == Depth::k16 ? At<uint16_t>(rows.color[c], i, step)
                                                 : Scale16(At<float>(rows.color[c], i, step));
                uint32_t rgb[3];
                for (int c = 0; c < 3; ++c)
                    rgb[c] = (v[c] * v[3] + 32767) / 65535;
                if (wide)
                    w.Rgb(i, rgb[0], rgb[1], rgb[2]);
                else
                    w.Rgb(i, To8(static_cast<uint16_t>(rgb[0])), To8(static_cast<uint16_t>(rgb[1])),
                          To8(static_cast<uint16_t>(rgb[2])));
            }
            return;
        case Mode::kLab:
            throughLut(3);
            return;
        case Mode::kMultichannel:
            if (!t.inks.Any()) {
                grey();
                return;
            }
            for (int64_t i = 0; i < n; ++i) {
                uint16_t stored[kMaxChannels];
                for (int c = 0; c < source.colorChannels; ++c)
                    stored[c] = depth == Depth::k8    ? To16(At<uint8_t>(rows.color[c], i, step))
                                : depth == Depth::k16 ? At<uint16_t>(rows.color[c], i, step)
                                                      : Scale16(At<float>(rows.color[c], i, step));
                uint16_t rgb[3];
                t.inks.Print(stored, rgb);
                if (wide)
                    w.Rgb(i, rgb[0], rgb[1], rgb[2]);
                else
                    w.Rgb(i, To8(rgb[0]), To8(rgb[1]), To8(rgb[2]));
            }
            return;
    }
    grey();  // a mode the header does not define: its first channel
}

}  // namespace color
