// The compositor's kernels at every depth and in every colour mode: the integer forms of
// docs/compositing.md (CompositeRows.h) written once over the depth's arithmetic (blend::Depth8,
// Depth16, DepthFloat) and the mode's channel count. CompositeRows.h keeps the tuned 8-bit RGB kernels,
// which give the same bytes as these (the tests compare them on every mode).
//
// The shape of the rows, which every drawing feature produces and consumes:
// - a surface (the canvas, a group's or a clipping group's buffer) is interleaved pixels of C colour
//   samples and then alpha, C + 1 samples of the depth's type (uint8_t, uint16_t, float) a pixel:
//   C is 1 (greyscale, duotone), 3 (RGB, Lab) or 4 (CMYK), the samples as the file stores them (CMYK
//   255 no ink, so that the blend forms darken with ink as with RGB's shadow), alpha straight, colour 0
//   wherever alpha is 0; 8-bit RGB is the RGBA surface of CompositeRows.h;
// - a source row (Row<T>) is C colour pointers and a shape pointer (its alpha times its masks), each a
//   sample every step samples: planar rows of a decoded layer (step 1), or a surface (step C + 1);
// - opacity and fill stay 0..255 as stored; a mask or a group's fade is a row of the depth's samples.
// When compositing is done, color::Converter turns the surface (NativeRows.h with step C + 1) into the
// RGBA or BGRA the caller asked for.
#ifndef LAMIVEX_DEPTHROWS_H
#define LAMIVEX_DEPTHROWS_H

#include <cstddef>
#include <cstdint>

#include "composite/BlendModes.h"
#include "composite/CompositeRows.h"

namespace composite {

template <typename T>
struct Row {
    const T* color[4];
    ptrdiff_t colorStep;
    const T* shape;
    ptrdiff_t shapeStep;
};

// The kernels of one depth D (blend::Depth8, Depth16, DepthFloat) and C colour channels, with the
// meanings of CompositeRows.h's functions of the same names (a Blending's mode, opacity, fill and
// transparency shapes; its 8-bit alpha table is not used). dst and the other surface rows hold C + 1
// samples a pixel.
template <typename D, int C>
struct DepthRows {
    using T = typename D::Sample;

    // The source row src onto the backdrop row dst; the backdrop's colour is 0 where its alpha is.
    static void Composite(T* dst, const Row<T>& src, int64_t n, const Blending& m);
    // src onto a transparent row (whatever dst holds); m.fillInside must be false.
    static void Blank(T* dst, const Row<T>& src, int64_t n, const Blending& m);
    // A layer clipped to a base whose shape there is baseShape.
    static void Clip(T* dst, const T* baseShape, const Row<T>& src, int64_t n, const Blending& m);
    // dst faded back towards before by k[i] (or kConstant when k is null).
    static void Fade(T* dst, const T* before, const T* k, T kConstant, int64_t n);
    // alpha[i] = mul(alpha[i], by[i]).
    static void ScaleAlpha(T* px, const T* by, int64_t n);
    // Onto the opaque colour background (C samples): the stored merged image's matte.
    static void Matte(T* px, int64_t n, const T* background);
};

// mul(opacity, v) of a 0..255 opacity and a sample of the depth: a group's fade from its mask.
template <typename D>
typename D::Sample ScaleByOpacity(typename D::Sample v, uint8_t opacity);

extern template struct DepthRows<blend::Depth8, 1>;
extern template struct DepthRows<blend::Depth8, 3>;
extern template struct DepthRows<blend::Depth8, 4>;
extern template struct DepthRows<blend::Depth16, 1>;
extern template struct DepthRows<blend::Depth16, 3>;
extern template struct DepthRows<blend::Depth16, 4>;
extern template struct DepthRows<blend::DepthFloat, 1>;
extern template struct DepthRows<blend::DepthFloat, 3>;
extern template struct DepthRows<blend::DepthFloat, 4>;

}  // namespace composite

#endif
