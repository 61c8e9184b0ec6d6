// Every pixel operation of the compositor's tree walk for one kind of surface, chosen once per
// composite from the document's colour mode and depth: 8-bit RGB gets the tuned kernels of
// CompositeRows.h, every other kind those of DepthRows.h (whose header comment gives the shape of the
// rows: C colour samples and alpha a pixel, at the document's depth). Rows and surfaces are passed
// untyped here; each kernel knows its sample type.
#ifndef LAMIVEX_PIXELKERNELS_H
#define LAMIVEX_PIXELKERNELS_H

#include <cstddef>
#include <cstdint>

#include "color/NativeRows.h"
#include "composite/CompositeRows.h"
#include "composite/DepthRows.h"

namespace composite {

// A source row whose samples are the surface kind's type.
using AnyRow = Row<void>;

struct PixelKernels {
    int channels;        // colour samples a pixel: 1, 3 or 4
    size_t sampleBytes;  // 1, 2 or 4 (float)
    bool tuned;          // 8-bit RGB: the kernels of CompositeRows.h

    size_t PixelBytes() const { return (static_cast<size_t>(channels) + 1) * sampleBytes; }
    // The pixels of a surface at px as a source row: its colour and alpha.
    AnyRow SurfaceRow(const void* px) const;

    // The row operations of CompositeRows.h and DepthRows.h; shapes, masks and fades are rows of the
    // kind's samples.
    void (*composite)(void* dst, const AnyRow& src, int64_t n, const Blending& b);
    void (*blank)(void* dst, const AnyRow& src, int64_t n, const Blending& b);
    void (*clip)(void* dst, const void* baseShape, const AnyRow& src, int64_t n, const Blending& b);
    void (*fade)(void* dst, const void* before, const void* k, uint8_t kConstant, int64_t n);
    void (*scaleAlpha)(void* px, const void* by, int64_t n);
    // On the opaque colour background, C samples of the kind.
    void (*matte)(void* px, int64_t n, const void* background);
    // Shapes: out[i] = mul(a[i], b[i]); 8-bit mask values (0..255) as samples of the kind; k[i] =
    // mul(opacity, k[i]); the alpha of n surface pixels.
    void (*mulShapes)(const void* a, const void* b, void* out, int64_t n);
    void (*fromMask)(const uint8_t* mask, void* out, int64_t n);
    void (*scaleByOpacity)(void* k, uint8_t opacity, int64_t n);
    void (*alphaOf)(const void* px, void* shape, int64_t n);

    // The kernels of a document of channels colour channels (1, 3, 4) at depth (8, 16, 32; 1-bit
    // documents have no layers to composite and take 8).
    static const PixelKernels& For(int channels, color::Depth depth);
};

}  // namespace composite

#endif
