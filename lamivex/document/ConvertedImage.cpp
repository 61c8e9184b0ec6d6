#include "document/ConvertedImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include "decode/NativeSamples.h"
#include "decode/PixelMath.h"
#include "file/CoreError.h"
#include "format/Resources.h"

namespace {

// The samples of one channel over a rectangle, at the document's depth.
using Plane = std::vector<uint8_t>;

// v clamped to 0..1, NaN as 0.
float Unit(float v) {
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

// The largest sample of a depth: opaque, no ink, white.
template <typename T>
T Max(int depth) {
    if constexpr (std::is_same_v<T, float>) {
        return 1.0f;
    } else {
        return static_cast<T>(depth == 1 ? 1 : depth == 16 ? 65535 : 255);
    }
}

template <typename T>
void Fill(Plane& plane, int64_t n, T value) {
    plane.resize(static_cast<size_t>(n) * sizeof(T));
    T* p = reinterpret_cast<T*>(plane.data());
    std::fill(p, p + n, value);
}

// a x m / max at the depth: exact floor at 8 bits (as the 8-bit decoders scale alpha), rounded at 16,
// the product at 32.
template <typename T>
T ScaleBy(T a, T m) {
    if constexpr (std::is_same_v<T, float>) {
        return a * Unit(m);
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>((uint32_t{a} * m + 32767u) / 65535u);
    } else {
        return Scale(a, m);
    }
}

template <typename T>
T FromByte(uint8_t v) {
    if constexpr (std::is_same_v<T, float>) {
        return static_cast<float>(v) / 255.0f;
    } else if constexpr (sizeof(T) == 2) {
        return static_cast<T>(v * 257);
    } else {
        return v;
    }
}

void Decode(const ImageDecoder& decoder, const PlanePlan& p, Plane& plane) {
    plane.resize(static_cast<size_t>(decoder.NativeBytes(p.rect)));
    decoder.DecodeNative(p, plane.data());
}

// The user mask over the layer's bounds into alpha: the mask plane inside its rectangle, the default
// colour outside it.
template <typename T>
void ApplyMask(T* alpha, const lvx::RECT& bounds, const T* mask, const lvx::RECT& maskRect,
               uint8_t defaultColor) {
    const T outside = FromByte<T>(defaultColor);
    const int64_t w = Width(bounds), mw = Width(maskRect);
    for (int64_t y = bounds.top; y < bounds.bottom; ++y) {
        T* row = alpha + (y - bounds.top) * w;
        const bool rowInside = mask != nullptr && y >= maskRect.top && y < maskRect.bottom;
        for (int64_t x = bounds.left; x < bounds.right; ++x) {
            const bool inside = rowInside && x >= maskRect.left && x < maskRect.right;
            const T m = inside ? mask[(y - maskRect.top) * mw + (x - maskRect.left)] : outside;
            row[x - bounds.left] = ScaleBy<T>(row[x - bounds.left], m);
        }
    }
}

// Colour stored matted on white: (stored - white (1 - alpha)) / alpha, where white is the channel's
// value of paper white (Lab: a and b at their middle).
template <typename T>
void RemoveMatte(T* color, const T* alpha, int64_t n, T white) {
    for (int64_t i = 0; i < n; ++i) {
        const T a = alpha[i];
        if (!(a > 0) || a >= Max<T>(sizeof(T) == 2 ? 16 : 8)) continue;
        if constexpr (std::is_same_v<T, float>) {
            color[i] = white + (color[i] - white) / a;
        } else {
            const double max = sizeof(T) == 2 ? 65535.0 : 255.0;
            const double v = white + (double(color[i]) - white) * max / a;
            color[i] = static_cast<T>(std::clamp(std::lround(v), 0L, static_cast<long>(max)));
        }
    }
}

template <typename T>
void ConvertPlanes(const std::vector<Plane>& colors, const Plane* alpha, int64_t n,
                   const color::Converter& converter, color::Output output, void* out) {
    color::Rows rows;
    for (size_t c = 0; c < colors.size(); ++c)
        rows.color[c] = colors[c].data();
    rows.alpha = alpha != nullptr ? alpha->data() : nullptr;
    converter.Convert(rows, n, output, out);
}

template <typename T>
void Layer(const ImageDecoder& decoder, int32_t record, bool ignoreMask, const color::Converter& converter,
           color::Output output, void* out) {
    const PsdFile& file = decoder.File();
    const LayerRecord& layer = file.layers[static_cast<size_t>(record)];
    const int depth = file.header.depth;
    const int64_t n = Area(layer.bounds);
    if (n == 0) return;
    const int cc = std::min(ColorChannels(file.header), color::kMaxChannels);
    std::vector<Plane> colors(static_cast<size_t>(cc));
    std::vector<uint8_t> have(static_cast<size_t>(cc), 0);
    Plane alpha, mask;
    bool hasAlpha = false;
    lvx::RECT maskRect{};
    const bool masked = !ignoreMask && layer.mask.Enabled();
    bool hasMask = false;
    for (size_t k = 0; k < layer.channels.size(); ++k) {
        const int16_t id = layer.channels[k].id;
        if (id >= 0 && id < cc) {
            Decode(decoder, decoder.PlanChannel(record, k), colors[static_cast<size_t>(id)]);
            have[static_cast<size_t>(id)] = 1;
        } else if (id == -1) {
            Decode(decoder, decoder.PlanChannel(record, k), alpha);
            hasAlpha = true;
        } else if (id == -2 && masked) {
            const PlanePlan p = decoder.PlanChannel(record, k);
            maskRect = p.rect;
            Decode(decoder, p, mask);
            hasMask = true;
        }
    }
    for (int c = 0; c < cc; ++c)
        if (!have[static_cast<size_t>(c)]) Fill<T>(colors[static_cast<size_t>(c)], n, Max<T>(depth));
    if (hasMask) {
        if (!hasAlpha) Fill<T>(alpha, n, Max<T>(depth));
        hasAlpha = true;
        ApplyMask<T>(reinterpret_cast<T*>(alpha.data()), layer.bounds,
                     Area(maskRect) != 0 ? reinterpret_cast<const T*>(mask.data()) : nullptr, maskRect,
                     layer.mask.defaultColor);
    }
    ConvertPlanes<T>(colors, hasAlpha ? &alpha : nullptr, n, converter, output, out);
}

template <typename T>
void Merged(const ImageDecoder& decoder, bool transparency, const color::Converter& converter,
            color::Output output, void* out) {
    const PsdFile& file = decoder.File();
    const PsdHeader& header = file.header;
    const int depth = header.depth;
    const lvx::RECT canvas{0, 0, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height)};
    const int64_t n = Area(canvas);
    if (n == 0) return;
    const int cc = std::min(ColorChannels(header), color::kMaxChannels);
    const int stored = header.channelCount;
    std::vector<Plane> colors(static_cast<size_t>(cc));
    for (int c = 0; c < cc; ++c) {
        if (c < stored)
            Decode(decoder, decoder.PlanChannel(-1, static_cast<size_t>(c)), colors[static_cast<size_t>(c)]);
        else
            Fill<T>(colors[static_cast<size_t>(c)], n, Max<T>(depth));
    }
    Plane alpha;
    const bool hasAlpha = transparency && stored > cc;
    if (hasAlpha) {
        Decode(decoder, decoder.PlanChannel(-1, static_cast<size_t>(cc)), alpha);
        // Indexes and bits have no matte to take out.
        const uint16_t mode = header.colorMode;
        if (depth != 1 && mode != 2 && mode != 0) {
            const T* a = reinterpret_cast<const T*>(alpha.data());
            for (int c = 0; c < cc; ++c) {
                T white = Max<T>(depth);
                if (mode == 9 && c > 0) {
                    if constexpr (std::is_same_v<T, float>)
                        white = 0.5f;
                    else
                        white = static_cast<T>(sizeof(T) == 2 ? 32768 : 128);
                }
                RemoveMatte<T>(reinterpret_cast<T*>(colors[static_cast<size_t>(c)].data()), a, n, white);
            }
        }
    }
    ConvertPlanes<T>(colors, hasAlpha ? &alpha : nullptr, n, converter, output, out);
}

}  // namespace

color::Source ColorSourceOf(const PsdFile& file) {
    color::Source s;
    s.mode = static_cast<color::Mode>(file.header.colorMode);
    s.depth = static_cast<color::Depth>(file.header.depth);
    s.colorChannels = std::min(ColorChannels(file.header), color::kMaxChannels);
    s.colorModeData = file.colorModeData.Data();
    s.colorModeDataSize = static_cast<size_t>(file.colorModeData.Size());
    if (const ImageResource* r = file.Resource(1047); r != nullptr && r->data.Size() >= 2)
        s.transparentIndex = r->data.Be16(0);
    const CZanBytes icc = IccProfile(file);
    if (icc.Size() != 0) {
        s.iccProfile = icc.Data();
        s.iccProfileSize = static_cast<size_t>(icc.Size());
    }
    if (const ImageResource* r = file.Resource(1077); r != nullptr && r->data.Size() != 0) {
        s.displayInfo = r->data.Data();
        s.displayInfoSize = static_cast<size_t>(r->data.Size());
    }
    return s;
}

void ConvertLayer(const ImageDecoder& decoder, int32_t record, bool ignoreMask,
                  const color::Converter& converter, color::Output output, void* out) {
    switch (decoder.File().header.depth) {
        case 16:
            return Layer<uint16_t>(decoder, record, ignoreMask, converter, output, out);
        case 32:
            return Layer<float>(decoder, record, ignoreMask, converter, output, out);
        default:
            return Layer<uint8_t>(decoder, record, ignoreMask, converter, output, out);
    }
}

void ConvertMerged(const ImageDecoder& decoder, bool transparency, const color::Converter& converter,
                   color::Output output, void* out) {
    switch (decoder.File().header.depth) {
        case 16:
            return Merged<uint16_t>(decoder, transparency, converter, output, out);
        case 32:
            return Merged<float>(decoder, transparency, converter, output, out);
        default:
            return Merged<uint8_t>(decoder, transparency, converter, output, out);
    }
}

void ConvertMask(const ImageDecoder& decoder, int32_t record, uint8_t* out) {
    const PsdFile& file = decoder.File();
    const LayerRecord& layer = file.layers[static_cast<size_t>(record)];
    size_t k = layer.channels.size();
    for (size_t i = 0; i < layer.channels.size(); ++i)
        if (layer.channels[i].id == -2) k = i;
    if (k == layer.channels.size()) return;
    const PlanePlan p = decoder.PlanChannel(record, k);
    const int64_t n = Area(p.rect);
    if (n == 0) return;
    Plane plane;
    Decode(decoder, p, plane);
    ToLevels(plane.data(), static_cast<uint64_t>(n), file.header.depth, out);
}
