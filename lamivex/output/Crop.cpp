/*
 * Crops a decoded image in place: cropImage first cuts the packed buffer to the canvas with
 * cropToRect, then, for LAMIVEX_CROP_VISIBLE, trims it to the bounding box of its visible pixels.
 * Both steps pack the kept rows at the front of the buffer with moveRows and rewrite rect to
 * match. The buffer's row stride therefore always equals the current rect's width, which the trim
 * relies on.
 */
#include "Crop.h"

#include <algorithm>
#include <cstring>

#include "Image.h"

namespace lvx::output {

namespace {

// Every destination lies at or before its source, so rows move front to back; a row may overlap
// itself, which memmove handles.
void moveRows(uint8_t* pixels, size_t pixelBytes, int64_t stride, int64_t firstRow, int64_t rows,
              int64_t firstColumn, int64_t columns) {
    uint8_t* to = pixels;
    const size_t bytes = static_cast<size_t>(columns) * pixelBytes;
    for (int64_t y = firstRow; y < firstRow + rows; ++y) {
        // The source offset is computed in int64_t before the cast, so large images do not
        // overflow int32 arithmetic.
        std::memmove(to, pixels + static_cast<size_t>(y * stride + firstColumn) * pixelBytes, bytes);
        to += bytes;
    }
}

bool empty(const LamivexRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

// Whether the pixel's alpha is above 1 in 8-bit terms (above 257 of 65535 for 16-bit samples).
template <typename Sample, size_t kPixelBytes, size_t kAlphaOffset, Sample kThreshold>
bool seen(const uint8_t* pixel) {
    Sample alpha;
    std::memcpy(&alpha, pixel + kAlphaOffset, sizeof alpha);
    return alpha > kThreshold;
}

template <typename Sample, size_t kPixelBytes, size_t kAlphaOffset, Sample kThreshold>
void trim(uint8_t* pixels, LamivexRect& rect) {
    const LamivexRect old = rect;
    const int64_t w = int64_t{old.right} - old.left;
    const int64_t h = int64_t{old.bottom} - old.top;
    if (w <= 0 || h <= 0) return;
    int64_t minX = w, maxX = -1, minY = h, maxY = -1;
    for (int64_t y = 0; y < h; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y * w) * kPixelBytes;
        int64_t first = -1, last = -1;
        for (int64_t x = 0; x < w; ++x) {
            if (seen<Sample, kPixelBytes, kAlphaOffset, kThreshold>(row + x * kPixelBytes)) {
                if (first < 0) first = x;
                last = x;
            }
        }
        // Rows without a visible pixel leave the bounds untouched, so minY is the first visible
        // row and maxY the last.
        if (first < 0) continue;
        minX = std::min(minX, first);
        maxX = std::max(maxX, last);
        if (minY > y) minY = y;
        maxY = y;
    }
    // None, or only one visible column or row, leaves the image unchanged. For example, visible
    // pixels only at x = 5 give maxX - minX = 0.
    if (maxY < 0 || maxX - minX < 1 || maxY - minY < 1) return;
    moveRows(pixels, kPixelBytes, w, minY, maxY - minY + 1, minX, maxX - minX + 1);
    // The bounds are relative to the old origin; right and bottom are exclusive, hence the + 1.
    rect = LamivexRect{static_cast<int32_t>(old.left + minX), static_cast<int32_t>(old.top + minY),
                       static_cast<int32_t>(old.left + maxX + 1), static_cast<int32_t>(old.top + maxY + 1)};
}

}  // namespace

void cropToRect(uint8_t* pixels, size_t pixelBytes, LamivexRect& rect, const LamivexRect& clip) {
    const LamivexRect old = rect;
    if (empty(old) || empty(clip)) {
        rect = LamivexRect{};
        return;
    }
    // The intersection of the two rectangles: old (-10, 0, 50, 20) with clip (0, 0, 40, 30) gives
    // (0, 0, 40, 20), copied from column 10 of rows 60 pixels wide.
    const LamivexRect inside{std::max(old.left, clip.left), std::max(old.top, clip.top),
                             std::min(old.right, clip.right), std::min(old.bottom, clip.bottom)};
    if (empty(inside)) {
        rect = LamivexRect{};
        return;
    }
    // The stride is the old width, because the incoming rows are packed.
    moveRows(pixels, pixelBytes, int64_t{old.right} - old.left, int64_t{inside.top} - old.top,
             int64_t{inside.bottom} - inside.top, int64_t{inside.left} - old.left,
             int64_t{inside.right} - inside.left);
    rect = inside;
}

void trimToVisible(uint8_t* pixels, uint32_t format, LamivexRect& rect) {
    switch (format) {
        case LAMIVEX_PIXELS_RGBA8:
        case LAMIVEX_PIXELS_BGRA8:
            trim<uint8_t, 4, 3, 1>(pixels, rect);
            break;
        case LAMIVEX_PIXELS_RGBA16:
            // 257 is 1 in 8-bit terms scaled to 16 bits (65535 / 255), and offset 6 is the fourth
            // uint16_t sample.
            trim<uint16_t, 8, 6, 257>(pixels, rect);
            break;
        default:
            break;  // no alpha: nothing is transparent
    }
}

void cropImage(uint8_t* pixels, uint32_t format, LamivexRect& rect, const LamivexRect& canvas, int32_t crop) {
    if (crop == LAMIVEX_CROP_NONE) return;
    cropToRect(pixels, static_cast<size_t>(pixelSize(format)), rect, canvas);
    // The trim runs on the canvas-cropped, repacked buffer, and only when something is left.
    if (crop == LAMIVEX_CROP_VISIBLE && !empty(rect)) trimToVisible(pixels, format, rect);
}

}  // namespace lvx::output
