// A small PNG reader for the tests, independent of the encoder: the chunks checked against their CRCs,
// the IDAT stream inflated with libdeflate's decompressor, the rows unfiltered. Non-interlaced 8- and
// 16-bit grey, RGB and RGBA only: what the writer makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lvx::output::test {

struct DecodedPng {
    std::string error;  // "" when the file was read
    uint32_t width = 0, height = 0;
    int depth = 0;                    // bits a sample
    int colourType = 0;               // 0 grey, 2 RGB, 6 RGBA
    std::vector<std::string> chunks;  // the chunk types in order
    std::vector<uint16_t> samples;    // every sample, rows top-down
    std::vector<int> filters;         // each row's filter type
};

DecodedPng decodePng(const std::string& bytes);
DecodedPng readPng(const std::string& path);

}  // namespace lvx::output::test
