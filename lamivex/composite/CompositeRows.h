// The compositor's kernels: one row of a source onto one row of a backdrop, straight RGBA 8 bits a
// channel, in the integer form of docs/compositing.md. A kernel is chosen once per row by a switch on
// the mode; the loop over the row's pixels has the blend inlined and allocates nothing.
#ifndef LAMIVEX_COMPOSITEROWS_H
#define LAMIVEX_COMPOSITEROWS_H

#include <cstddef>
#include <cstdint>

#include "composite/BlendModes.h"

namespace composite {

// How a source goes onto a backdrop, worked out once per source.
struct Blending {
    Blending(blend::Mode mode, uint8_t opacity, uint8_t fill, bool transparencyShapes);

    blend::Mode mode;
    uint8_t opacity;
    uint8_t fill;
    bool transparencyShapes;
    // The mode works fill inside the blend (a fill-inside mode at fill below 255, or with transparency
    // shapes off), instead of as a second opacity.
    bool fillInside;
    // The source alpha of each shape value: mul(mul(shape, opacity), fill).
    uint8_t alpha[256];
    // The backdrop is larger than the cache: whole opaque blocks are stored around it.
    bool stream = false;
};

// One row of a source: its colour channels and its shape (its alpha times its mask), each a byte every
// step bytes, the same step for all: planar rows of a decoded layer (step 1), or an RGBA surface (4).
struct SourceRow {
    const uint8_t* red;
    const uint8_t* green;
    const uint8_t* blue;
    ptrdiff_t colorStep;
    const uint8_t* shape;
    ptrdiff_t shapeStep;
};

// The RGBA pixels at rgba as a source row: colour and alpha.
inline SourceRow RgbaRow(const uint8_t* rgba) {
    return SourceRow{rgba, rgba + 1, rgba + 2, 4, rgba + 3, 4};
}

// The source row src onto the backdrop row dst (RGBA) of n pixels. The backdrop's colour must be 0
// wherever its alpha is: every surface the compositor draws onto keeps that.
void CompositeRow(uint8_t* dst, const SourceRow& src, int64_t n, const Blending& b);

// The source row src onto a transparent backdrop row dst (whatever dst holds): (Cs, As), and 0 where As
// is 0. What CompositeRow gives over transparency in every mode but fill inside the blend (b.fillInside
// must be false).
void BlankRow(uint8_t* dst, const SourceRow& src, int64_t n, const Blending& b);

// A layer clipped to a base, into the clipping buffer's row dst: baseShape is the base's shape there,
// which the buffer's alpha grows towards and never past; the layer replaces colour, not coverage.
void ClipRow(uint8_t* dst, const uint8_t* baseShape, const SourceRow& src, int64_t n, const Blending& b);

// An adjustment layer onto the backdrop row dst: adjusted holds the backdrop's colour as the adjustment
// makes it (RGBA), shape the layer's mask (null: 255 everywhere). The colour moves towards the blend of
// the adjusted colour over the backdrop by the layer's alpha; coverage stays as it is. Fill works as a
// second opacity in every mode.
void AdjustRow(uint8_t* dst, const uint8_t* adjusted, const uint8_t* shape, int64_t n, const Blending& b);

// A group's opacity and mask: dst (the canvas after the group) faded back towards before (the canvas
// before it) by k[i], or by kConstant when k is null, as premultiplied colour.
void FadeRow(uint8_t* dst, const uint8_t* before, const uint8_t* k, uint8_t kConstant, int64_t n);

// q[i] = RDiv(n[i], d[i]) for |n| <= 255 * 255 and d in 1..255 (0 for d = 0), by the division the
// vector kernels use where the target has them: for the tests, which compare it with RDiv everywhere.
void RDivRow(const int32_t* n, const int32_t* d, int32_t* q, int64_t count);

// out[i] = mul(a[i], b[i]).
void MulRow(const uint8_t* a, const uint8_t* b, uint8_t* out, int64_t n);

// alpha[i] = mul(alpha[i], by[i]) over the alpha bytes of an RGBA row.
void ScaleAlphaRow(uint8_t* rgba, const uint8_t* by, int64_t n);

// The finished row as the caller asked for it: matted on the opaque colour background (red, green,
// blue) unless it is null, and in blue-green-red order when bgra is set.
void FinishRow(uint8_t* rgba, int64_t n, const uint8_t* background, bool bgra);

}  // namespace composite

#endif
