#include "PictureDC.h"

namespace lvx::plugins::test {

PictureDC MakePictureDC(int width, int height) {
    auto* pixels = new std::uint8_t[static_cast<std::size_t>(width) * height * 4]();
    return {LvxGdi_CreateSurfaceDC(pixels, width, height, width * 4), pixels, nullptr};
}

void FreePictureDC(PictureDC& picture) {
    LvxGdi_ReleaseSurfaceDC(picture.dc);
    delete[] picture.pixels;
}

void Flush() {}

}  // namespace lvx::plugins::test
