#include "PngFile.h"

#include "lamivexout.h"

namespace lvx::host {

std::optional<int32_t> parsePngCompression(const std::string& text) {
    if (text == "fast") return LAMIVEX_PNG_FAST;
    if (text == "default") return LAMIVEX_PNG_DEFAULT;
    if (text == "best") return LAMIVEX_PNG_BEST;
    return std::nullopt;
}

std::string writePngFile(const std::string& path, const Image& image, int32_t compression, bool keepAlpha) {
    const LamivexImage view{LAMIVEX_PIXELS_BGRA8, static_cast<int32_t>(image.width()),
                            static_cast<int32_t>(image.height()), static_cast<size_t>(image.width()) * 4,
                            image.pixels.data()};
    LamivexPngOptions options{};
    options.size = sizeof options;
    options.compression = compression;
    options.flags = keepAlpha ? LAMIVEX_PNG_KEEP_ALPHA : 0;
    LamivexError error{};
    if (LamivexOut_WritePng(path.c_str(), &view, &options, &error) != 0) return error.message;
    return {};
}

}  // namespace lvx::host
