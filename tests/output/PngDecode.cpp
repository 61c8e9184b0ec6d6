#include "PngDecode.h"

#include <libdeflate.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace lvx::output::test {

namespace {

uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xffffffffu;
    for (const unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

uint32_t bigEndian(const std::string& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

DecodedPng decodePng(const std::string& file) {
    DecodedPng png;
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        return png.error = "no signature", png;
    std::string stream;
    for (size_t at = 8; at + 12 <= file.size();) {
        const size_t length = bigEndian(file, at);
        if (at + 12 + length > file.size()) return png.error = "truncated", png;
        const std::string type = file.substr(at + 4, 4);
        png.chunks.push_back(type);
        if (crc32(file.substr(at + 4, 4 + length)) != bigEndian(file, at + 8 + length))
            return png.error = "bad CRC in " + type, png;
        if (type == "IHDR") {
            png.width = bigEndian(file, at + 8);
            png.height = bigEndian(file, at + 12);
            png.depth = static_cast<unsigned char>(file[at + 16]);
            png.colourType = static_cast<unsigned char>(file[at + 17]);
        } else if (type == "IDAT") {
            stream += file.substr(at + 8, length);
        }
        at += 12 + length;
    }
    const size_t channels = png.colourType == 6 ? 4 : png.colourType == 2 ? 3 : 1;
    const size_t bpp = channels * static_cast<size_t>(png.depth / 8);
    const size_t rowBytes = bpp * png.width;
    std::string raw((rowBytes + 1) * png.height, '\0');
    std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    size_t got = 0;
    if (libdeflate_zlib_decompress(inflater.get(), stream.data(), stream.size(), raw.data(), raw.size(),
                                   &got) != LIBDEFLATE_SUCCESS ||
        got != raw.size())
        return png.error = "bad image data", png;
    std::vector<uint8_t> prior(rowBytes, 0), row(rowBytes);
    for (size_t y = 0; y < png.height; ++y) {
        const auto* in = reinterpret_cast<const uint8_t*>(raw.data()) + y * (rowBytes + 1);
        const int filter = in[0];
        png.filters.push_back(filter);
        for (size_t i = 0; i < rowBytes; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0, up = prior[i],
                      upLeft = i >= bpp ? prior[i - bpp] : 0;
            const int predictor = filter == 0   ? 0
                                  : filter == 1 ? left
                                  : filter == 2 ? up
                                  : filter == 3 ? (left + up) / 2
                                                : paeth(left, up, upLeft);
            row[i] = static_cast<uint8_t>(in[1 + i] + predictor);
        }
        for (size_t i = 0; i < rowBytes; i += png.depth / 8)
            png.samples.push_back(png.depth == 16 ? static_cast<uint16_t>(row[i] << 8 | row[i + 1]) : row[i]);
        prior = row;
    }
    return png;
}

DecodedPng readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return decodePng(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

}  // namespace lvx::output::test
