// One layer as the compositor reads it in a document other than 8-bit RGB: over a box of the canvas,
// row by row, its colour channels and its shape at the document's depth (PixelKernels' rows). Each
// plane is decoded whole at the depth (ImageDecoder::DecodeNative), one layer at a time, or, for
// content drawn from its description in an RGB document, its paint is taken to the depth (sRGB-encoded
// paint to linear light in a 32-bit document); the shape is
// the layer's alpha times its vector mask and its user mask, whose values are worked out as 8-bit
// levels, as in an 8-bit document (their default colour outside their rectangle, feather, density),
// and then taken to the depth.
#ifndef LAMIVEX_COMPOSITE_NATIVESOURCE_H
#define LAMIVEX_COMPOSITE_NATIVESOURCE_H

#include <cstdint>
#include <vector>

#include "composite/Compositor.h"
#include "composite/PixelKernels.h"
#include "decode/ImageDecoder.h"
#include "paint/Paint.h"

class NativeSource {
  public:
    // Decodes the planes of n's layer and prepares its rows over box, which lies inside its bounds.
    // Throws CoreError for damaged data; std::bad_alloc.
    NativeSource(const ImageDecoder& decoder, const Compositor::Node& n, const lvx::RECT& box,
                 const composite::PixelKernels& kernels);

    // Row y of the box: colour at step 1, the shape at step 1. Valid until the next call.
    composite::AnyRow Row(int64_t y);

  private:
    const composite::PixelKernels& k;
    lvx::RECT bounds;
    lvx::RECT box;
    int64_t width;  // the box's
    std::vector<uint8_t> planes[4];
    std::vector<uint8_t> alpha;   // empty: opaque
    std::vector<uint8_t> opaque;  // a row of full samples
    std::vector<uint8_t> masks;   // the box's mask levels (vector mask times user mask) as samples
    std::vector<uint8_t> shape;   // a shape row
    // Drawn content: the paint (null: nothing to draw), its 8-bit rows and the rows at the depth.
    bool drawn = false;
    const paint::Paint* paint = nullptr;
    std::vector<uint8_t> painted[4];
    std::vector<uint8_t> paintedSamples[4];
    // A row of n 8-bit paint values as samples of the depth: colour (a colour of light) or opacity.
    void PaintSamples(const uint8_t* in, uint8_t* out, bool colour) const;
};

// The 8-bit levels of n's user mask over rect, in a document of any depth: its plane taken to 8 bits,
// its default colour outside its rectangle, then feather and density, as an 8-bit document's. Throws
// as NativeSource.
void NativeMaskValuesOver(const ImageDecoder& decoder, const Compositor::Node& n, const lvx::RECT& rect,
                          uint8_t* out);

// The same for n's vector mask (n.description has one).
void NativeVectorValuesOver(const ImageDecoder& decoder, const Compositor::Node& n, const lvx::RECT& rect,
                            uint8_t* out);

#endif
