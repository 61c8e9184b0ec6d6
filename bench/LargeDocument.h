// The large layered document the benchmarks read, made with the PSD builder.
#pragma once

#include <cstdint>

#include "PsdBuilder.h"

namespace bench {

// A plane of realistic content: a gradient, flat tiles and a band of noise (runs that compress and noise
// that does not). The seed shifts the values so that planes differ.
psdtest::Bytes Content(int32_t width, int32_t height, uint32_t seed);

// width x height pixels, mergedChannels merged planes (3 without alpha, 4 with), and eight RGBA layers of
// different sizes, some reaching past the left edge; raw or run-length channel data throughout.
psdtest::Document LargeDocument(int32_t width, int32_t height, uint32_t mergedChannels, bool raw);

}  // namespace bench
