// The LittleCMS side of the converters: a document's colours to sRGB through its embedded profile (or
// Lab's own definition), evaluated in floating point to sample the converters' tables. Relative
// colorimetric with black-point compensation, as Photoshop converts.
#ifndef LAMIVEX_COLOR_PROFILES_H
#define LAMIVEX_COLOR_PROFILES_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace color {

class ToSrgb {
  public:
    // The colour spaces a profile is taken for.
    enum class Space : uint8_t { kGray, kRgb, kCmyk, kLab };

    // Through the profile of icc (size bytes), which must describe space (not Lab); null, with the
    // reason in why, when LittleCMS cannot read it or it describes another space. linearRgb replaces
    // an RGB profile's tone curves by straight lines, for the linear light of 32-bit documents, and
    // gives linear sRGB (a profile that is not matrix and curves is then refused).
    static std::unique_ptr<ToSrgb> FromProfile(const uint8_t* icc, size_t size, Space space, bool linearRgb,
                                               std::string* why);
    // Lab (D50) to sRGB.
    static std::unique_ptr<ToSrgb> FromLab();

    ~ToSrgb();
    ToSrgb(const ToSrgb&) = delete;
    ToSrgb& operator=(const ToSrgb&) = delete;

    // count colours, each of Channels() values on 0..1 as the file stores them (CMYK: 1 no ink; Lab: L
    // on 0..100 and a, b on -128..127 as 0..1), into red, green and blue on 0..1 (clamped); in is
    // overwritten. A linear RGB conversion gives linear sRGB, to be encoded by the caller.
    void Sample(float* in, float* out, size_t count) const;
    int Channels() const;

    // LittleCMS's own integer transforms of RGB, for managed RGB at 8 and 16 bits (a matrix-and-curves
    // profile is then converted exactly, not through a table): interleaved RGB at in16 ? 16 : 8 bits to
    // RGB at 8 and at 16 bits. Prepared once (false when LittleCMS cannot), then used from any thread.
    bool PrepareDirect(bool in16);
    void Direct(const void* rgb, void* out, size_t count, bool out16) const;

  private:
    struct Handles;
    explicit ToSrgb(std::unique_ptr<Handles> handles);
    std::unique_ptr<Handles> handles;
};

}  // namespace color

#endif
