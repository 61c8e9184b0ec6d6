// A decoded image as the writers handle it: pixels of one format packed from the first byte, covering
// a rectangle of the canvas.
#pragma once

#include <cstdint>
#include <vector>

#include "lamivexout.h"

namespace lvx::output {

struct Image {
    uint32_t format = LAMIVEX_PIXELS_RGBA8;
    LamivexRect rect{};
    std::vector<uint8_t> pixels;

    int64_t width() const { return int64_t{rect.right} - rect.left; }
    int64_t height() const { return int64_t{rect.bottom} - rect.top; }
    // Zero-area (or inverted) rectangles hold no pixels.
    bool empty() const { return width() <= 0 || height() <= 0; }
    // The image as the PNG encoder takes it (rows packed).
    LamivexImage view() const;
};

// Bytes a pixel of format; 0 for an unknown one.
int32_t pixelSize(uint32_t format);

}  // namespace lvx::output
