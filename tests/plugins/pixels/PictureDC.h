// A device context over a 32-bit top-down picture whose pixels the program reads in place: the
// Linux stand-in's surface context, or a DIB section selected into a memory context on Windows.
#pragma once
#include <cstdint>

#include "lvx/gdi.h"

namespace lvx::plugins::test {

struct PictureDC {
    HDC dc;
    std::uint8_t* pixels;  // width * height * 4 bytes: blue, green, red, alpha
    void* platform;        // what the target needs to free it
};

PictureDC MakePictureDC(int width, int height);
void FreePictureDC(PictureDC& picture);
// Makes drawing done through the context visible in `pixels` (Windows batches GDI calls).
void Flush();

}  // namespace lvx::plugins::test
