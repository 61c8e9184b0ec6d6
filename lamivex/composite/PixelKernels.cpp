/*
 * Builds one table of row operations (PixelKernels) for each kind of surface and hands out the
 * table that fits a document. For every depth and channel count except 8-bit RGB, Generic wraps
 * the templated DepthRows kernels in untyped functions that cast the void rows and surfaces to the
 * depth's sample type. 8-bit RGB sends its row operations to the tuned CompositeRows functions
 * instead, and borrows the shape helpers of the three-channel 8-bit Generic. For returns a
 * reference to a static table, so the chosen kernels outlive every composite and every caller
 * shares them.
 */
#include "composite/PixelKernels.h"

namespace composite {

namespace {

// Each untyped pointer of the row becomes a pointer of the sample type. The steps count samples,
// not bytes, so they carry over unchanged.
template <typename T>
Row<T> Typed(const AnyRow& r) {
    return Row<T>{{static_cast<const T*>(r.color[0]), static_cast<const T*>(r.color[1]),
                   static_cast<const T*>(r.color[2]), static_cast<const T*>(r.color[3])},
                  r.colorStep,
                  static_cast<const T*>(r.shape),
                  r.shapeStep};
}

// The tuned kernels take only three colour pointers, so the row's fourth colour slot is dropped
// here.
SourceRow Tuned(const AnyRow& r) {
    const Row<uint8_t> t = Typed<uint8_t>(r);
    return SourceRow{t.color[0], t.color[1], t.color[2], t.colorStep, t.shape, t.shapeStep};
}

template <typename D, int C>
struct Generic {
    using T = typename D::Sample;
    using K = DepthRows<D, C>;

    static void Composite(void* dst, const AnyRow& src, int64_t n, const Blending& b) {
        K::Composite(static_cast<T*>(dst), Typed<T>(src), n, b);
    }
    static void Blank(void* dst, const AnyRow& src, int64_t n, const Blending& b) {
        K::Blank(static_cast<T*>(dst), Typed<T>(src), n, b);
    }
    static void Clip(void* dst, const void* base, const AnyRow& src, int64_t n, const Blending& b) {
        K::Clip(static_cast<T*>(dst), static_cast<const T*>(base), Typed<T>(src), n, b);
    }
    // The 8-bit constant opacity is turned into a sample of the depth before the fade: the full
    // mask level 255, scaled by kConstant.
    static void Fade(void* dst, const void* before, const void* k, uint8_t kConstant, int64_t n) {
        K::Fade(static_cast<T*>(dst), static_cast<const T*>(before), static_cast<const T*>(k),
                ScaleByOpacity<D>(MaskSample(255), kConstant), n);
    }
    static void ScaleAlpha(void* px, const void* by, int64_t n) {
        K::ScaleAlpha(static_cast<T*>(px), static_cast<const T*>(by), n);
    }
    static void Matte(void* px, int64_t n, const void* background) {
        K::Matte(static_cast<T*>(px), n, static_cast<const T*>(background));
    }
    static void MulShapes(const void* a, const void* b, void* out, int64_t n) {
        const T* x = static_cast<const T*>(a);
        const T* y = static_cast<const T*>(b);
        T* o = static_cast<T*>(out);
        for (int64_t i = 0; i < n; ++i)
            o[i] = static_cast<T>(D::Mul(x[i], y[i]));
    }
    // Integer depths multiply the 8-bit level by D::kStep. Floats map 0..255 onto 0..1, so 255
    // becomes 1.0 and 51 becomes 0.2.
    static T MaskSample(uint8_t v) {
        if constexpr (std::is_floating_point_v<T>)
            return static_cast<float>(v) / 255.0f;
        else
            return static_cast<T>(v * D::kStep);
    }
    static void FromMask(const uint8_t* mask, void* out, int64_t n) {
        T* o = static_cast<T*>(out);
        for (int64_t i = 0; i < n; ++i)
            o[i] = MaskSample(mask[i]);
    }
    static void ScaleByOpacityRow(void* k, uint8_t opacity, int64_t n) {
        T* v = static_cast<T*>(k);
        for (int64_t i = 0; i < n; ++i)
            v[i] = ScaleByOpacity<D>(v[i], opacity);
    }
    // A pixel holds C colour samples followed by its alpha, so pixel i's alpha is at i * (C + 1) +
    // C. For C = 3 that is 3, 7, 11 and so on.
    static void AlphaOf(const void* px, void* shape, int64_t n) {
        const T* p = static_cast<const T*>(px);
        T* s = static_cast<T*>(shape);
        for (int64_t i = 0; i < n; ++i)
            s[i] = p[i * (C + 1) + C];
    }

    // The initialisers are positional and must follow PixelKernels' declaration order: channels,
    // sample bytes, the tuned flag, then the operations from composite to alphaOf.
    static constexpr PixelKernels kKernels = {
        C,     sizeof(T), false,    Composite,         Blank,  Clip, Fade, ScaleAlpha,
        Matte, MulShapes, FromMask, ScaleByOpacityRow, AlphaOf};
};

// 8-bit RGB: the tuned kernels; the shape helpers are the 8-bit generic ones.
using Rgb8 = Generic<blend::Depth8, 3>;
// The tuned kernels only read 8-bit samples and three colour channels, so the shape helpers taken
// from Rgb8 share its sample type and layout.
constexpr PixelKernels kTuned = {
    3,
    1,
    true,
    [](void* dst, const AnyRow& src, int64_t n, const Blending& b) {
        CompositeRow(static_cast<uint8_t*>(dst), Tuned(src), n, b);
    },
    [](void* dst, const AnyRow& src, int64_t n, const Blending& b) {
        BlankRow(static_cast<uint8_t*>(dst), Tuned(src), n, b);
    },
    [](void* dst, const void* base, const AnyRow& src, int64_t n, const Blending& b) {
        ClipRow(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(base), Tuned(src), n, b);
    },
    [](void* dst, const void* before, const void* k, uint8_t kConstant, int64_t n) {
        FadeRow(static_cast<uint8_t*>(dst), static_cast<const uint8_t*>(before),
                static_cast<const uint8_t*>(k), kConstant, n);
    },
    [](void* px, const void* by, int64_t n) {
        ScaleAlphaRow(static_cast<uint8_t*>(px), static_cast<const uint8_t*>(by), n);
    },
    [](void* px, int64_t n, const void* background) {
        FinishRow(static_cast<uint8_t*>(px), n, static_cast<const uint8_t*>(background), false);
    },
    [](const void* a, const void* b, void* out, int64_t n) {
        MulRow(static_cast<const uint8_t*>(a), static_cast<const uint8_t*>(b), static_cast<uint8_t*>(out), n);
    },
    Rgb8::FromMask,
    Rgb8::ScaleByOpacityRow,
    Rgb8::AlphaOf};

}  // namespace

// Colour and alpha are interleaved, so colour pointer c starts c samples into the first pixel, and
// every pointer steps channels + 1 samples. For 16-bit RGB, the shape pointer starts at byte 6 and
// steps 4 samples.
AnyRow PixelKernels::SurfaceRow(const void* px) const {
    const auto* p = static_cast<const uint8_t*>(px);
    AnyRow r{};
    for (int c = 0; c < channels; ++c)
        r.color[c] = p + static_cast<size_t>(c) * sampleBytes;
    r.colorStep = channels + 1;
    r.shape = p + static_cast<size_t>(channels) * sampleBytes;
    r.shapeStep = channels + 1;
    return r;
}

const PixelKernels& PixelKernels::For(int channels, color::Depth depth) {
    // The channel count is folded to 1, 3 or 4: 2 becomes 1, anything above 4 becomes 4, and zero
    // or a negative count also becomes 1.
    const int c = channels >= 4 ? 4 : channels >= 3 ? 3 : 1;
    switch (depth) {
        case color::Depth::k16:
            return c == 1   ? Generic<blend::Depth16, 1>::kKernels
                   : c == 3 ? Generic<blend::Depth16, 3>::kKernels
                            : Generic<blend::Depth16, 4>::kKernels;
        case color::Depth::k32:
            return c == 1   ? Generic<blend::DepthFloat, 1>::kKernels
                   : c == 3 ? Generic<blend::DepthFloat, 3>::kKernels
                            : Generic<blend::DepthFloat, 4>::kKernels;
        // Any depth other than 16 or 32, 1-bit included, takes the 8-bit kernels. Of those, only
        // the three-channel case gets kTuned.
        default:
            return c == 1   ? Generic<blend::Depth8, 1>::kKernels
                   : c == 3 ? kTuned
                            : Generic<blend::Depth8, 4>::kKernels;
    }
}

}  // namespace composite
