// The platform-neutral part of the PNG writer: its settings, the images it takes and the choice of
// colour type.
#include <algorithm>
#include <cstring>

#include "PngFile.h"

namespace lvx::host {

std::optional<PngCompression> parsePngCompression(const std::string& text) {
    if (text == "fast") return PngCompression::Fast;
    if (text == "default") return PngCompression::Default;
    if (text == "best") return PngCompression::Best;
    return std::nullopt;
}

std::string checkPngImage(const Image& image) {
    constexpr int64_t kLargestSide = 0x7FFFFFFF;
    if (image.empty()) return "an empty image has no PNG form";
    if (image.width() > kLargestSide || image.height() > kLargestSide) return "image too large";
    if (image.pixels.size() / 4 <
        static_cast<uint64_t>(image.width()) * static_cast<uint64_t>(image.height()))
        return "image smaller than its rectangle";
    return {};
}

bool isOpaque(const Image& image) {
    const uint8_t* p = image.pixels.data();
    const size_t words = image.pixels.size() / 8;
    // Two pixels per 64-bit word, the alpha bytes picked by a mask in memory order; the words of a
    // block are and-ed together (a loop the compiler vectorises) before the block is judged.
    static constexpr uint8_t kAlphaBytes[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    uint64_t alpha;
    std::memcpy(&alpha, kAlphaBytes, sizeof alpha);
    constexpr size_t kBlock = 512;
    for (size_t start = 0; start < words; start += kBlock) {
        const size_t end = std::min(words, start + kBlock);
        uint64_t all = ~uint64_t{0};
        for (size_t i = start; i < end; ++i) {
            uint64_t word;
            std::memcpy(&word, p + i * 8, sizeof word);
            all &= word;
        }
        if ((all & alpha) != alpha) return false;
    }
    for (size_t i = words * 8 + 3; i < image.pixels.size(); i += 4) {
        if (p[i] != 255) return false;
    }
    return true;
}

}  // namespace lvx::host
