// Blend-if ranges ("Blend If" in a layer's blending options): how much of each source pixel shows,
// by its own values ("This Layer") and by the values beneath it ("Underlying Layer"), for the grey
// composite and each colour channel. Each range has a dark and a light end, each possibly split in two
// (values between the halves show in part, linearly); values beyond an end do not show. The shares
// multiply; the grey value is the luminosity the blend modes use, (30 R + 59 G + 11 B + 50) / 100.
#ifndef LAMIVEX_COMPOSITE_BLENDIF_H
#define LAMIVEX_COMPOSITE_BLENDIF_H

#include <array>
#include <cstdint>
#include <optional>

#include "composite/CompositeRows.h"
#include "file/ZanReader.h"

struct BlendIfRanges {
    // Per channel (grey, red, green, blue), for this layer and the underlying one: a 256-entry table of
    // the share (0..255) each value shows.
    std::array<std::array<std::array<uint8_t, 256>, 2>, 4> share;
    std::array<std::array<bool, 2>, 4> active;  // the range lets something less than everything through

    // The layer's stored ranges (4 bytes each: dark end low and high, light end low and high; source then
    // destination, grey first); none when every range lets everything through.
    static std::optional<BlendIfRanges> Read(const CZanBytes& ranges);
};

// Multiplies shape (n bytes) by the share of each pixel: src the layer's row, backdrop the RGBA row
// beneath it.
void BlendIfRow(const BlendIfRanges& r, const composite::SourceRow& src, const uint8_t* backdrop, int64_t n,
                uint8_t* shape);

#endif
