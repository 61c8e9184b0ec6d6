// RGBA of any colour mode and depth: a layer's or the merged image's native planes, decoded whole, made
// into straight alpha at the document's depth (transparency, user mask; the merged image's white matte
// taken out) and handed to a colour converter. The 8-bit RGB route of ImageDecoder stays the fast one
// for what it serves; this one serves every other mode and depth, 16-bit output and colour management.
#ifndef LAMIVEX_DOCUMENT_CONVERTEDIMAGE_H
#define LAMIVEX_DOCUMENT_CONVERTEDIMAGE_H

#include <cstdint>

#include "color/Converter.h"
#include "decode/ImageDecoder.h"

// The colour facts of file for a converter: mode, depth, colour channels, colour table, transparent
// index (resource 1047), ICC profile (1039), display information (1077). Points into the file's bytes.
color::Source ColorSourceOf(const PsdFile& file);

// Layer record's pixels over its bounds into out (4 samples a pixel of output), the user mask in alpha
// unless ignoreMask or disabled. Throws CoreError naming the layer and channel; std::bad_alloc.
void ConvertLayer(const ImageDecoder& decoder, int32_t record, bool ignoreMask,
                  const color::Converter& converter, color::Output output, void* out);

// The merged image over the canvas into out. transparency: its first channel after the colour is its
// transparency, and its colour is stored matted on white, which is taken out before the conversion;
// otherwise it is opaque and its extra channels take no part. Throws as ConvertLayer.
void ConvertMerged(const ImageDecoder& decoder, bool transparency, const color::Converter& converter,
                   color::Output output, void* out);

// Layer record's user mask plane (its last -2 channel) as 8-bit values into out, which holds its
// rectangle's area: 16 bits rounded (v x 255 / 65535), 32 bits clamped and scaled. Throws as
// ConvertLayer.
void ConvertMask(const ImageDecoder& decoder, int32_t record, uint8_t* out);

#endif
