// The PNG encoder of every target: which PNG form an image takes, its rows converted and filtered,
// deflated with libdeflate into one zlib stream, and the chunks around it. The same image and encoding
// give the same bytes everywhere (libdeflate of one version on every target).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Status.h"
#include "lamivexout.h"

namespace lvx::output {

// How each row is filtered before deflate.
enum class RowFilter {
    Sub,         // the difference from the pixel to the left
    Up,          // the difference from the pixel above
    Average,     // the difference from the mean of the left and upper pixels
    Paeth,       // the difference from the left, upper or upper-left pixel, whichever predicts best
    MinimumSum,  // of the five filters, the one whose bytes have the smallest sum of absolute values
};

// What a LAMIVEX_PNG_* setting means to the encoder: libdeflate's level (1 to 12) and the row filter.
// With a lighter level (not 0), each image large enough gets level only when a sample of its filtered
// rows shows that level worth its time over the lighter one (noise, for one, compresses no better at a
// higher level); the choice depends on the pixels alone, so the bytes stay the same everywhere.
struct PngEncoding {
    int level;
    RowFilter filter;
    int lighterLevel = 0;
};
PngEncoding pngEncodingFor(int32_t compression);

// 0 when image can be encoded, else 318 with why: a null image or pixels, an unknown format, an empty
// image, a side beyond what PNG stores (2^31 - 1), or a stride shorter than a row.
Status checkPngImage(const LamivexImage& image);

// True when every alpha sample of a colour image is the largest value (always false for grey).
bool isOpaque(const LamivexImage& image);

// Takes the file's bytes piece by piece, in order; false stops the encoder.
using PngSink = std::function<bool(const uint8_t* data, size_t size)>;

// Encodes image (checked by checkPngImage) as a PNG file given to sink: grey as grey, colour as RGBA, or
// RGB when keepAlpha is false and isOpaque(image); samples of 8 or 16 bits as the image has them; an
// sRGB chunk for colour; the rows filtered and deflated as one zlib stream, in IDAT chunks of 1 MiB.
// 0, 316, 318, or 400 when sink stopped.
Status encodePng(const LamivexImage& image, bool keepAlpha, const PngEncoding& encoding, const PngSink& sink);

}  // namespace lvx::output
