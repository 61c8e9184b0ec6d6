/*
 * Gives the bytes per pixel of each pixel format, 0 for any other, and wraps an Image as a
 * LamivexImage whose row stride is width times that size: 100 RGBA16 pixels wide gives 800 bytes
 * per row.
 */
#include "Image.h"

namespace lvx::output {

int32_t pixelSize(uint32_t format) {
    switch (format) {
        case LAMIVEX_PIXELS_RGBA8:
        case LAMIVEX_PIXELS_BGRA8:
            return 4;
        case LAMIVEX_PIXELS_GRAY8:
            return 1;
        case LAMIVEX_PIXELS_RGBA16:
            return 8;
        case LAMIVEX_PIXELS_GRAY16:
            return 2;
        default:
            return 0;
    }
}

LamivexImage Image::view() const {
    const int32_t size = pixelSize(format);
    return LamivexImage{format, static_cast<int32_t>(width()), static_cast<int32_t>(height()),
                        static_cast<size_t>(width()) * static_cast<size_t>(size), pixels.data()};
}

}  // namespace lvx::output
