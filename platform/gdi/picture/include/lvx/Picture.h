// A picture in memory behind a device context, as a host makes one to hand to a plug-in's Run or to an
// effect: width x height pixels of four bytes, blue, green, red, alpha (straight, 255 opaque), rows
// from the top down `stride()` bytes apart, drawn on through dc() and read in place. On Linux it is the
// stand-in's surface context over memory the picture owns (Picture_posix.cpp); on Windows a 32-bit
// top-down DIB section selected into a memory context (Picture_win.cpp). A new picture is all zero
// bytes (transparent black).
#ifndef LVX_PICTURE_H
#define LVX_PICTURE_H

#include <cstddef>
#include <cstdint>

#include "lvx/gdi.h"

namespace lvx {

class Picture {
  public:
    // Throws std::runtime_error when the picture cannot be made. rowPadding: pixels of padding after
    // each row, for tests of the stand-in (Windows rows have none: it must be 0 there).
    Picture(int32_t width, int32_t height, int32_t rowPadding = 0);
    ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    HDC dc() const { return dc_; }
    // The device context as the signed 32-bit automation value a plug-in's Run takes.
    int32_t dcValue() const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    std::size_t stride() const { return stride_; }
    // The first byte of the top row. Drawing through dc() shows here after flush().
    uint8_t* pixels() { return pixels_; }
    const uint8_t* pixels() const { return pixels_; }
    // Windows batches drawing calls; the stand-in draws at once.
    void flush() const;

  private:
    int32_t width_, height_;
    std::size_t stride_;
    uint8_t* pixels_ = nullptr;
    HDC dc_{};
    [[maybe_unused]] void* platform_ = nullptr;  // what the target frees (Windows: the bitmap)
};

}  // namespace lvx

#endif
