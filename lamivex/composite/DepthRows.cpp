#include "composite/DepthRows.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace composite {

using blend::Mode;

namespace {

template <typename D>
using Int = typename D::Int;

template <typename D>
constexpr bool kFloat = std::is_floating_point_v<Int<D>>;

// A 0..255 setting (opacity, fill) in the depth's units.
template <typename D>
Int<D> Level(uint8_t v) {
    if constexpr (kFloat<D>)
        return static_cast<float>(v) / 255.0f;
    else
        return v * D::kStep;
}

// A value known to lie in 0..kFull as a sample; Clamped for one that may not.
template <typename D>
typename D::Sample Store(Int<D> v) {
    return static_cast<typename D::Sample>(v);
}
template <typename D>
typename D::Sample Clamped(Int<D> v) {
    return static_cast<typename D::Sample>(std::clamp(v, Int<D>{0}, D::kFull));
}

// A divisor kept above 0 the way the 8-bit kernels keep it: 1 (an 8-bit step) for the integers, and in
// float the division skipped (a quotient whose numerator is then 0 in every use).
template <typename D>
Int<D> AtLeastOne(Int<D> v) {
    if constexpr (kFloat<D>)
        return v > 0 ? v : Int<D>{1};
    else
        return std::max(v, Int<D>{1});
}

// Brightness for comparisons of whole pixels: RGB's weighted sum; CMYK's of cyan, magenta and yellow as
// light (stored 255 is no ink) darkened by black.
template <typename D, int C>
Int<D> Brightness(const Int<D>* p) {
    if constexpr (C == 1)
        return 100 * p[0];
    else if constexpr (C == 3)
        return blend::Lum100<D>(p);
    else
        return D::Mul(blend::Lum100<D>(p), p[3]);
}

// The blend of the C colour channels of source s over backdrop b into r. Separable modes act per
// channel. The others act on a pixel: greyscale as a grey RGB pixel (hue, saturation and colour keep
// the backdrop, luminosity takes the source); CMYK on cyan, magenta and yellow as an RGB pixel, black
// the backdrop's but for luminosity, which takes the source's.
template <Mode M, typename D, int C>
inline void BlendPixel(const Int<D>* b, const Int<D>* s, Int<D>* r) {
    if constexpr (blend::Separable(M)) {
        for (int c = 0; c < C; ++c)
            r[c] = blend::Channel<M, D>(b[c], s[c]);
    } else if constexpr (M == Mode::kDarkerColor || M == Mode::kLighterColor) {
        const Int<D> ls = Brightness<D, C>(s), lb = Brightness<D, C>(b);
        const bool source = M == Mode::kDarkerColor ? ls < lb : ls > lb;
        for (int c = 0; c < C; ++c)
            r[c] = source ? s[c] : b[c];
    } else if constexpr (C == 1) {
        const Int<D> bb[3] = {b[0], b[0], b[0]}, ss[3] = {s[0], s[0], s[0]};
        Int<D> rr[3];
        blend::Pixel<M, D>(bb, ss, rr);
        r[0] = rr[0];
    } else {
        blend::Pixel<M, D>(b, s, r);
        if constexpr (C == 4) r[3] = M == Mode::kLuminosity ? s[3] : b[3];
    }
}

template <Mode M, typename D, int C>
void Ordinary(typename D::Sample* dst, const Row<typename D::Sample>& src, int64_t n, Int<D> opacity,
              Int<D> fill) {
    for (int64_t i = 0; i < n; ++i, dst += C + 1) {
        const Int<D> as = D::Mul(D::Mul(src.shape[i * src.shapeStep], opacity), fill);
        if (as == 0) continue;  // the backdrop stays (its colour is 0 where it is transparent)
        const Int<D> ab = dst[C];
        Int<D> cs[C];
        for (int c = 0; c < C; ++c)
            cs[c] = src.color[c][i * src.colorStep];
        if (ab == 0) {
            // Over transparency the source is kept as it is, whatever the mode.
            for (int c = 0; c < C; ++c)
                dst[c] = Store<D>(cs[c]);
            dst[C] = Store<D>(as);
            continue;
        }
        Int<D> cb[C], b[C];
        for (int c = 0; c < C; ++c)
            cb[c] = dst[c];
        BlendPixel<M, D, C>(cb, cs, b);
        const Int<D> ar = ab + as - D::Mul(ab, as);
        for (int c = 0; c < C; ++c) {
            const Int<D> cm = cs[c] + D::DivFull((b[c] - cs[c]) * ab);
            dst[c] = Store<D>(cb[c] + D::Div((cm - cb[c]) * as, ar));
        }
        dst[C] = Store<D>(ar);
    }
}

template <Mode M, typename D>
inline Int<D> BlendAtFill(Int<D> b, Int<D> s, Int<D> f) {
    if constexpr (M == Mode::kHardMix) {
        if (f >= D::kFull) return blend::Channel<M, D>(b, s);
        return std::clamp(D::Div(D::kFull * b - f * (D::kFull - s), D::kFull - f), Int<D>{0}, D::kFull);
    } else {
        constexpr Int<D> kNeutral = blend::Neutral<D>(M);
        return blend::Channel<M, D>(b, kNeutral + D::DivFull((s - kNeutral) * f));
    }
}

template <Mode M, typename D, int C>
void FillInside(typename D::Sample* dst, const Row<typename D::Sample>& src, int64_t n, const Blending& m) {
    const Int<D> opacity = Level<D>(m.opacity), fill = Level<D>(m.fill), full = D::kFull;
    for (int64_t i = 0; i < n; ++i, dst += C + 1) {
        const Int<D> s = src.shape[i * src.shapeStep];
        const Int<D> k = m.transparencyShapes ? D::Mul(s, opacity) : opacity;
        const Int<D> f = m.transparencyShapes ? fill : D::Mul(s, fill);
        const Int<D> ab = dst[C];
        const Int<D> cover = D::Mul(k, f);
        const Int<D> ar = ab + D::Mul(full - ab, cover);
        for (int c = 0; c < C; ++c) {
            const Int<D> cb = dst[c], cs = src.color[c][i * src.colorStep];
            const Int<D> b = BlendAtFill<M, D>(cb, cs, f);
            const Int<D> change = ab * k * (b - cb) + (full - ab) * cover * (cs - cb);
            dst[c] = ar > 0 ? Clamped<D>(cb + D::Div(change, full * ar)) : typename D::Sample{0};
        }
        dst[C] = Store<D>(ar);
    }
}

template <Mode M, typename D, int C>
void Clipped(typename D::Sample* dst, const typename D::Sample* base, const Row<typename D::Sample>& src,
             int64_t n, Int<D> opacity, Int<D> fill) {
    constexpr bool kPlain = M == Mode::kNormal;
    for (int64_t i = 0; i < n; ++i, dst += C + 1) {
        const Int<D> as = D::Mul(D::Mul(src.shape[i * src.shapeStep], opacity), fill);
        const Int<D> ab = dst[C];
        if (as == 0) {
            if (ab == 0)
                for (int c = 0; c < C; ++c)
                    dst[c] = 0;
            continue;
        }
        const Int<D> sh = base[i];
        Int<D> cb[C], cs[C], b[C];
        for (int c = 0; c < C; ++c) {
            cb[c] = dst[c];
            cs[c] = src.color[c][i * src.colorStep];
        }
        BlendPixel<M, D, C>(cb, cs, b);
        const Int<D> an = ab + D::DivFull((sh - ab) * as);
        for (int c = 0; c < C; ++c) {
            const Int<D> cm = kPlain ? cs[c] : cs[c] + D::Div((b[c] - cs[c]) * ab, AtLeastOne<D>(sh));
            dst[c] = an > 0 ? Clamped<D>(cb[c] + D::Div((cm - cb[c]) * sh * as, D::kFull * an))
                            : typename D::Sample{0};
        }
        dst[C] = Store<D>(an);
    }
}

}  // namespace

template <typename D, int C>
void DepthRows<D, C>::Composite(T* dst, const Row<T>& src, int64_t n, const Blending& m) {
    if (m.fillInside) {
        WithMode(m.mode, [&](auto mode) {
            constexpr Mode M = decltype(mode)::value;
            if constexpr (blend::FillInside(M))
                FillInside<M, D, C>(dst, src, n, m);
            else
                FillInside<Mode::kDifference, D, C>(dst, src, n, m);  // not reached: fillInside says so
        });
        return;
    }
    const Int<D> opacity = Level<D>(m.opacity), fill = Level<D>(m.fill);
    WithMode(m.mode, [&](auto mode) { Ordinary<decltype(mode)::value, D, C>(dst, src, n, opacity, fill); });
}

template <typename D, int C>
void DepthRows<D, C>::Blank(T* dst, const Row<T>& src, int64_t n, const Blending& m) {
    const Int<D> opacity = Level<D>(m.opacity), fill = Level<D>(m.fill);
    for (int64_t i = 0; i < n; ++i, dst += C + 1) {
        const Int<D> as = D::Mul(D::Mul(src.shape[i * src.shapeStep], opacity), fill);
        for (int c = 0; c < C; ++c)
            dst[c] = as != 0 ? src.color[c][i * src.colorStep] : T{0};
        dst[C] = Store<D>(as);
    }
}

template <typename D, int C>
void DepthRows<D, C>::Clip(T* dst, const T* baseShape, const Row<T>& src, int64_t n, const Blending& m) {
    const Int<D> opacity = Level<D>(m.opacity), fill = Level<D>(m.fill);
    WithMode(m.mode,
             [&](auto mode) { Clipped<decltype(mode)::value, D, C>(dst, baseShape, src, n, opacity, fill); });
}

template <typename D, int C>
void DepthRows<D, C>::Fade(T* dst, const T* before, const T* k, T kConstant, int64_t n) {
    for (int64_t i = 0; i < n; ++i, dst += C + 1, before += C + 1) {
        const Int<D> kk = k ? k[i] : kConstant;
        const Int<D> ab = before[C], af = dst[C];
        const Int<D> a = ab + D::DivFull((af - ab) * kk);
        const Int<D> w = D::Mul(af, kk);
        for (int c = 0; c < C; ++c)
            dst[c] = a > 0 ? Clamped<D>(before[c] + D::Div((Int<D>{dst[c]} - before[c]) * w, a)) : T{0};
        dst[C] = Store<D>(a);
    }
}

template <typename D, int C>
void DepthRows<D, C>::ScaleAlpha(T* px, const T* by, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        px[i * (C + 1) + C] = Store<D>(D::Mul(px[i * (C + 1) + C], by[i]));
}

template <typename D, int C>
void DepthRows<D, C>::Matte(T* px, int64_t n, const T* background) {
    for (int64_t i = 0; i < n; ++i, px += C + 1) {
        const Int<D> a = px[C];
        for (int c = 0; c < C; ++c)
            px[c] = Store<D>(background[c] + D::DivFull((Int<D>{px[c]} - background[c]) * a));
        px[C] = Store<D>(D::kFull);
    }
}

template <typename D>
typename D::Sample ScaleByOpacity(typename D::Sample v, uint8_t opacity) {
    return Store<D>(D::Mul(Level<D>(opacity), v));
}

template struct DepthRows<blend::Depth8, 1>;
template struct DepthRows<blend::Depth8, 3>;
template struct DepthRows<blend::Depth8, 4>;
template struct DepthRows<blend::Depth16, 1>;
template struct DepthRows<blend::Depth16, 3>;
template struct DepthRows<blend::Depth16, 4>;
template struct DepthRows<blend::DepthFloat, 1>;
template struct DepthRows<blend::DepthFloat, 3>;
template struct DepthRows<blend::DepthFloat, 4>;
template uint8_t ScaleByOpacity<blend::Depth8>(uint8_t, uint8_t);
template uint16_t ScaleByOpacity<blend::Depth16>(uint16_t, uint8_t);
template float ScaleByOpacity<blend::DepthFloat>(float, uint8_t);

}  // namespace composite
