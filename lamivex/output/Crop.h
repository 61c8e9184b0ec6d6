// Crops of a decoded image in place, for any pixel format: to the canvas, and to the visible pixels.
#pragma once

#include <cstdint>

#include "lamivexout.h"

namespace lvx::output {

// Keeps the part of pixels (packed rows of *rect, pixelBytes a pixel) inside clip, moved to the front of
// the buffer; *rect becomes that part, (0, 0, 0, 0) when there is none (an inverted rectangle counts as
// empty). Lamivex_UnderScan for any pixel size.
void cropToRect(uint8_t* pixels, size_t pixelBytes, LamivexRect& rect, const LamivexRect& clip);

// Trims pixels of format (one with alpha) to the bounding box of the pixels whose alpha is above 1 (in
// 8-bit terms), when those span at least two columns and two rows; otherwise changes nothing.
// Lamivex_Minimize for any format with alpha.
void trimToVisible(uint8_t* pixels, uint32_t format, LamivexRect& rect);

// LamivexOut_Crop: crop is LAMIVEX_CROP_*; formats without alpha are cut to the canvas only.
void cropImage(uint8_t* pixels, uint32_t format, LamivexRect& rect, const LamivexRect& canvas, int32_t crop);

}  // namespace lvx::output
