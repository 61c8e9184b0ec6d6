// The large layered document the benchmarks read, made with the PSD builder.
#pragma once

#include <cstdint>

#include "PsdBuilder.h"

namespace bench {

// width x height pixels, mergedChannels merged planes (3 without alpha, 4 with), and eight RGBA layers of
// different sizes, some reaching past the left edge; raw or run-length channel data throughout.
psdtest::Document LargeDocument(int32_t width, int32_t height, uint32_t mergedChannels, bool raw);

}  // namespace bench
