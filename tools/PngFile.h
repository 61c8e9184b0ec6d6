// PNG pictures of the program: the words of --compression, the pictures it writes (through the output
// library, lamivexout.h, as every other file it writes) and the pictures apply reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Image.h"

namespace lvx::host {

// "fast", "default" or "best" as LAMIVEX_PNG_*; nothing for any other text.
std::optional<int32_t> parsePngCompression(const std::string& text);

// Writes image (blue-green-red-alpha, straight alpha) as the PNG file at path with LamivexOut_WritePng:
// RGB where every pixel is opaque unless keepAlpha, complete or not at all. "" on success, else what
// went wrong.
std::string writePngFile(const std::string& path, const Image& image, int32_t compression, bool keepAlpha);

// Reads the PNG at path into image (blue-green-red-alpha, straight alpha, rect at 0, 0), whatever its
// colour type and depth (16-bit samples are reduced to 8, palettes and grey expanded, no alpha gives
// 255). A picture wider or taller than maxSide pixels is refused from its header, before its pixels
// are read; tooLarge then tells the caller so. Returns "" on success, else what went wrong.
std::string readPngFile(const std::string& path, Image& image, int64_t maxSide, bool* tooLarge = nullptr);

}  // namespace lvx::host
