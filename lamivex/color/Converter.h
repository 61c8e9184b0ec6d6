// Converts rows of native samples (NativeRows.h) of any colour mode and depth into interleaved RGBA
// (or BGRA) at 8 or 16 bits a channel, sRGB for the modes that need a conversion:
//
// - bitmap, greyscale and duotone (its grey data) are replicated into red, green and blue; indexed goes
//   through the colour table, the transparent index (resource 1047) becoming alpha 0; RGB is as
//   stored;
// - 16 bits go to 8 rounded (v x 255 / 65535), 8 to 16 by v x 257; 32-bit documents are linear light:
//   clamped to 0..1 and encoded with the sRGB curve (alpha is clamped and scaled, never curved);
// - CMYK and Lab go through the document's embedded ICC profile to sRGB with LittleCMS, relative
//   colorimetric with black-point compensation, as Photoshop converts; Lab needs no profile (it is
//   device-independent, D50); CMYK without a usable profile goes through the plain ink formula
//   (red = (1 - cyan)(1 - black) on 0..1, and so on), which Route() and Caveat() say;
// - colour-managed output (the managed flag) takes every mode with a profile through it to sRGB: an RGB
//   document in Adobe RGB, a greyscale one through its grey profile, an indexed one's colour table.
//   Without the flag RGB, greyscale, indexed, bitmap and duotone values stay exactly as stored;
// - multichannel: each channel is an ink printed on white, in its display colour and solidity
//   (resource 1077), multiplied in stored order, as Photoshop previews spot inks; a channel without
//   display information prints black.
//
// A converter is made once per document and conversion (building the tables of a profile takes tens
// of milliseconds), and is then constant: any number of threads may convert rows with one converter
// at the same time. No call allocates, and no call reads anything but the rows given.
#ifndef LAMIVEX_COLOR_CONVERTER_H
#define LAMIVEX_COLOR_CONVERTER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "NativeRows.h"

namespace color {

// The interleaved pixels a converter writes: four samples a pixel, straight alpha last.
enum class Output : uint8_t {
    kRgba8,   // red, green, blue, alpha bytes
    kBgra8,   // blue, green, red, alpha bytes (the order of lamivex.h)
    kRgba16,  // red, green, blue, alpha as uint16_t in host order
};

// What the file says about its colours. The bytes are read while the converter is made, not kept.
struct Source {
    Mode mode = Mode::kRgb;
    Depth depth = Depth::k8;
    int colorChannels = 3;  // ColorChannels(mode, ...): a multichannel document's channel count
    // The colour mode data: an indexed document's table (256 reds, then 256 greens, then 256 blues;
    // a shorter table leaves the missing colours black).
    const uint8_t* colorModeData = nullptr;
    size_t colorModeDataSize = 0;
    int32_t transparentIndex = -1;        // resource 1047, -1 without
    const uint8_t* iccProfile = nullptr;  // resource 1039, null without
    size_t iccProfileSize = 0;
    const uint8_t* displayInfo = nullptr;  // resource 1077 (the channels' display colours), null without
    size_t displayInfoSize = 0;
};

// How the colour values were turned into RGB.
enum class Route : uint8_t {
    kStored,       // as stored: RGB, or grey replicated, or the colour table (32 bits: the sRGB curve)
    kProfile,      // through the embedded profile to sRGB
    kLab,          // Lab (D50) to sRGB
    kCmykFormula,  // CMYK without a usable profile: the plain ink formula, not colour-managed
    kInks,         // multichannel: its channels printed as inks
};

class Converter {
  public:
    // Never throws but std::bad_alloc: a profile LittleCMS cannot use (damaged, of another colour space)
    // is left aside, and Route() and Caveat() say what was done instead.
    Converter(const Source& source, bool managed);
    ~Converter();
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // n pixels of rows into out: n x 4 bytes (8-bit outputs) or n x 4 uint16_t (kRgba16).
    void Convert(const Rows& rows, int64_t n, Output output, void* out) const;

    Route route() const { return path; }
    // Why the result is not what the document asks for ("CMYK without an embedded colour profile:
    // converted by the plain ink formula, not colour-managed"), or "" when it is.
    const std::string& Caveat() const { return caveat; }

    struct Tables;

  private:
    Source source;  // its byte pointers cleared after construction
    Route path = Route::kStored;
    std::string caveat;
    std::unique_ptr<Tables> tables;
};

}  // namespace color

#endif
