/*
 * Gives the compositor one layer's rows in the native sample format of the kernels (by
 * sampleBytes: one or two bytes, or floats), and works out user-mask and vector-mask levels over a
 * rectangle. Each colour and alpha plane is decoded whole at the file's depth. Every shape factor
 * besides plain alpha (a feathered alpha, the vector mask, the user mask) is multiplied once as
 * 8-bit levels over the box, and the product is turned into samples with kernels.fromMask. Row
 * then points into these buffers, or into the paint's rows converted by PaintSamples for content
 * drawn from the description.
 */
#include "composite/NativeSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "color/SrgbCurve.h"
#include "composite/Feather.h"
#include "composite/LayerDescription.h"
#include "decode/NativeSamples.h"
#include "decode/PixelMath.h"
#include "file/CoreError.h"
#include "vector/PathCoverage.h"

namespace {

// Channel k of record decoded as its native plane; *rect receives the plane's rectangle.
std::vector<uint8_t> DecodePlane(const ImageDecoder& decoder, int32_t record, int64_t k, lvx::RECT* rect) {
    // The buffer is sized by NativeBytes for the plane's rectangle; an empty rectangle leaves it
    // empty and decoding is skipped.
    const PlanePlan plan = decoder.PlanChannel(record, static_cast<size_t>(k));
    *rect = plan.rect;
    std::vector<uint8_t> plane(static_cast<size_t>(decoder.NativeBytes(plan.rect)));
    if (!plane.empty()) decoder.DecodeNative(plan, plane.data());
    return plane;
}

// The levels over rect of a source that is outside everywhere but inside `inside`, whose values (rows
// of its width) are given: blurred by a feather of sigma (0: none), then weakened by density.
void Levels(const uint8_t* values, const lvx::RECT& inside, uint8_t outside, double sigma, uint8_t density,
            const lvx::RECT& rect, uint8_t* out) {
    // Without a feather, out is filled with outside and the overlap copied from rows Width(inside)
    // long; e.g. inside columns 0..100 and rect columns 90..120 copy 10 values per row and leave
    // 20 at outside.
    const int64_t w = Width(rect), h = Height(rect);
    if (sigma > 0) {
        Feather(sigma).Blur(values, inside, outside, rect, out);
    } else {
        std::memset(out, outside, static_cast<size_t>(w * h));
        lvx::RECT part{};
        if (lvx::IntersectRect(&part, &inside, &rect))
            for (int64_t y = part.top; y < part.bottom; ++y)
                std::memcpy(out + (y - rect.top) * w + (part.left - rect.left),
                            values + (y - inside.top) * Width(inside) + (part.left - inside.left),
                            static_cast<size_t>(Width(part)));
    }
    // 255 - v is passed through blend::Mul with density and taken from 255, lifting levels toward
    // 255; a density of 255 skips this step.
    if (density != 255)
        for (int64_t i = 0; i < w * h; ++i)
            out[i] = static_cast<uint8_t>(255 - blend::Mul(255 - out[i], density));
}

// The levels over rect of the mask plane of channel id of n's record, outside its rectangle outside.
void PlaneLevels(const ImageDecoder& decoder, const Compositor::Node& n, int16_t id, uint8_t outside,
                 double sigma, uint8_t density, const lvx::RECT& rect, uint8_t* out) {
    const LayerRecord& record = decoder.File().layers[static_cast<size_t>(n.info->record)];
    // A missing channel leaves plane and inside empty, so Levels sees outside everywhere.
    const int64_t k = record.ChannelIndex(id);
    lvx::RECT inside{};
    std::vector<uint8_t> plane;
    if (k >= 0) {
        plane = DecodePlane(decoder, n.info->record, k, &inside);
        // Converted in place from the file's depth to 8-bit levels, since Levels works on bytes.
        ToLevels(plane.data(), static_cast<size_t>(Area(inside)), decoder.File().header.depth, plane.data());
    }
    Levels(plane.data(), inside, outside, sigma, density, rect, out);
}

}  // namespace

void NativeMaskValuesOver(const ImageDecoder& decoder, const Compositor::Node& n, const lvx::RECT& rect,
                          uint8_t* out) {
    PlaneLevels(decoder, n, n.maskChannel, n.maskDefault, n.feather, n.density, rect, out);
}

void NativeVectorValuesOver(const ImageDecoder& decoder, const Compositor::Node& n, const lvx::RECT& rect,
                            uint8_t* out) {
    const LayerDescription& d = *n.description;
    // The rendered plane is channel -2, with the plane's default colour beyond its rectangle.
    if (d.vectorMask == LayerDescription::VectorMask::kPlane) {
        PlaneLevels(decoder, n, -2, d.planeDefault, d.vectorFeather, d.vectorDensity, rect, out);
        return;
    }
    // The path over the part of the canvas its feather reaches; a path too costly to draw gives 0.
    const int64_t r = d.vectorFeather > 0 ? Feather(d.vectorFeather).Radius() : 0;
    const lvx::RECT reach{static_cast<int32_t>(rect.left - r), static_cast<int32_t>(rect.top - r),
                          static_cast<int32_t>(rect.right + r), static_cast<int32_t>(rect.bottom + r)};
    raster::PathCoverage coverage(*d.path, raster::Window{reach.left, reach.top, reach.right, reach.bottom});
    // values covers all of the unclipped reach, so the blur sees the path past every edge of rect.
    // On failure the values stay 0 and still pass through feather and density.
    std::vector<uint8_t> values(static_cast<size_t>(Area(reach)), 0);
    if (coverage.Failure().empty())
        for (int64_t y = reach.top; y < reach.bottom; ++y)
            coverage.Row(y, values.data() + (y - reach.top) * Width(reach));
    Levels(values.data(), reach, 0, d.vectorFeather, d.vectorDensity, rect, out);
}

// opaque holds a row of full samples, 255 levels converted by fromMask. It stands in for missing
// colour channels and serves as the shape when there is no alpha and no mask.
NativeSource::NativeSource(const ImageDecoder& decoder, const Compositor::Node& n, const lvx::RECT& box,
                           const composite::PixelKernels& kernels)
    : k(kernels), box(box), width(Width(box)) {
    const int32_t r = n.info->record;
    const LayerRecord& record = decoder.File().layers[static_cast<size_t>(r)];
    const int depth = decoder.File().header.depth;
    bounds = record.bounds;
    const auto sb = k.sampleBytes;
    // A row of full samples: what a missing channel holds.
    opaque.resize(static_cast<size_t>(width) * sb);
    std::vector<uint8_t> full255(static_cast<size_t>(width), 255);
    k.fromMask(full255.data(), opaque.data(), width);

    const LayerDescription* d = n.description.get();
    // Description-drawn content is used only when the paint is not stored in the file; in that
    // case no planes are decoded.
    if (d != nullptr && d->drawn && !n.paintStored) {
        // Drawn from the description: the paint's rows (nothing where there is no paint).
        drawn = true;
        paint = d->fill.get();
        for (int c = 0; c < 4; ++c) {
            painted[c].assign(static_cast<size_t>(width), 0);
            paintedSamples[c].assign(static_cast<size_t>(width) * sb, 0);
        }
    }
    lvx::RECT rect{};
    // Colour channels 0..channels-1 and alpha -1 are decoded whole; Row indexes them as rows of
    // Width(bounds) samples.
    for (int c = 0; c < k.channels && !drawn; ++c) {
        const int64_t at = record.ChannelIndex(static_cast<int16_t>(c));
        if (at >= 0) planes[c] = DecodePlane(decoder, r, at, &rect);
    }
    const int64_t a = drawn ? -1 : record.ChannelIndex(-1);
    if (a >= 0) alpha = DecodePlane(decoder, r, a, &rect);

    // The factors of the shape beyond alpha, as 8-bit levels over the box.
    std::vector<uint8_t> levels, factor;
    // The first factor is copied and later ones are multiplied in place, so levels ends as the
    // product of all factors, or stays empty when there are none.
    const auto multiply = [&](const std::vector<uint8_t>& f) {
        if (levels.empty())
            levels = f;
        else
            composite::MulRow(levels.data(), f.data(), levels.data(), static_cast<int64_t>(levels.size()));
    };
    const size_t area = static_cast<size_t>(Area(box));
    // The stored alpha becomes levels (255 where there is none) and is then cleared; its blur over
    // the box, with 0 beyond bounds, is the first factor, so Row reads the shape from masks alone.
    if (n.vectorFeather > 0) {
        // A shape's stored alpha is its vector mask: feathered, it is blurred (transparent beyond the layer).
        std::vector<uint8_t> values(static_cast<size_t>(Area(bounds)), 255);
        if (!alpha.empty()) ToLevels(alpha.data(), values.size(), depth, values.data());
        alpha.clear();
        factor.resize(area);
        Levels(values.data(), bounds, 0, n.vectorFeather, 255, box, factor.data());
        multiply(factor);
    }
    if (n.description && n.description->vectorMask != LayerDescription::VectorMask::kNone) {
        factor.resize(area);
        NativeVectorValuesOver(decoder, n, box, factor.data());
        multiply(factor);
    }
    if (n.maskChannel != 0) {
        factor.resize(area);
        NativeMaskValuesOver(decoder, n, box, factor.data());
        multiply(factor);
    }
    // The product becomes one sample buffer over the whole box, in rows of width samples.
    if (!levels.empty()) {
        masks.resize(area * sb);
        k.fromMask(levels.data(), masks.data(), static_cast<int64_t>(area));
    }
    // shape receives the product of two shape rows in Row.
    shape.resize(static_cast<size_t>(width) * sb);
}

// Paint rows are 8-bit. Two-byte samples are widened by color::To16, float colour lanes are
// decoded from sRGB, and the alpha lane (colour false) is scaled linearly, e.g. 51 becomes 0.2.
void NativeSource::PaintSamples(const uint8_t* in, uint8_t* out, bool colour) const {
    if (k.sampleBytes == 1) {
        std::memcpy(out, in, static_cast<size_t>(width));
    } else if (k.sampleBytes == 2) {
        for (int64_t i = 0; i < width; ++i) {
            const uint16_t v = color::To16(in[i]);
            std::memcpy(out + 2 * i, &v, 2);
        }
    } else {
        for (int64_t i = 0; i < width; ++i) {
            const float v = colour ? color::DecodeSrgb(in[i]) : static_cast<float>(in[i]) / 255.0f;
            std::memcpy(out + 4 * i, &v, 4);
        }
    }
}

composite::AnyRow NativeSource::Row(int64_t y) {
    const auto sb = static_cast<int64_t>(k.sampleBytes);
    // With a null paint, the sample rows keep their initial zeros, giving a transparent row.
    if (drawn) {
        if (paint != nullptr) {
            paint->Row(y, box.left, width, painted[0].data(), painted[1].data(), painted[2].data(),
                       painted[3].data());
            for (int c = 0; c < 4; ++c)
                PaintSamples(painted[c].data(), paintedSamples[c].data(), c < 3);
        }
        composite::AnyRow row{};
        for (int c = 0; c < k.channels; ++c)
            row.color[c] = paintedSamples[c].data();
        row.colorStep = 1;
        row.shapeStep = 1;
        row.shape = paintedSamples[3].data();
        if (!masks.empty()) {
            // masks rows start (y - box.top) * width samples in, each sb bytes wide.
            k.mulShapes(row.shape, masks.data() + (y - box.top) * width * sb, shape.data(), width);
            row.shape = shape.data();
        }
        return row;
    }
    // at is the byte offset of the box's first column in row y of a plane covering bounds.
    const int64_t at = ((y - bounds.top) * Width(bounds) + (box.left - bounds.left)) * sb;
    composite::AnyRow row{};
    for (int c = 0; c < k.channels; ++c)
        row.color[c] = planes[c].empty() ? opaque.data() : planes[c].data() + at;
    row.colorStep = 1;
    row.shapeStep = 1;
    const uint8_t* a = alpha.empty() ? nullptr : alpha.data() + at;
    const uint8_t* m = masks.empty() ? nullptr : masks.data() + (y - box.top) * width * sb;
    if (a != nullptr && m != nullptr) {
        k.mulShapes(a, m, shape.data(), width);
        row.shape = shape.data();
    } else {
        // With only one of alpha and masks, that row is the shape as it is; with neither, the
        // layer is opaque.
        row.shape = a != nullptr ? a : m != nullptr ? m : opaque.data();
    }
    return row;
}
