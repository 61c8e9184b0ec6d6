#include "composite/BlendIf.h"

#include "composite/BlendModes.h"

namespace {

// The share of each value for a range: nothing below the dark end's low value, all from its high value,
// linear between them; the same mirrored at the light end.
std::array<uint8_t, 256> ShareTable(uint8_t darkLow, uint8_t darkHigh, uint8_t lightLow, uint8_t lightHigh) {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        int share = 255;
        if (v < darkLow)
            share = 0;
        else if (v < darkHigh)
            share = blend::RDiv(255 * (v - darkLow), darkHigh - darkLow);
        if (v > lightHigh)
            share = 0;
        else if (v > lightLow)
            share = std::min(share, blend::RDiv(255 * (lightHigh - v), lightHigh - lightLow));
        t[static_cast<size_t>(v)] = static_cast<uint8_t>(share);
    }
    return t;
}

inline int Grey(int r, int g, int b) {
    return (30 * r + 59 * g + 11 * b + 50) / 100;
}

}  // namespace

std::optional<BlendIfRanges> BlendIfRanges::Read(const CZanBytes& ranges) {
    BlendIfRanges r{};
    bool any = false;
    for (size_t c = 0; c < 4; ++c)
        for (size_t which = 0; which < 2; ++which) {
            const uint64_t at = (c * 2 + which) * 4;
            r.active[c][which] = false;
            if (at + 4 > ranges.Size()) continue;
            const uint8_t darkLow = ranges.At(at), darkHigh = std::max(ranges.At(at), ranges.At(at + 1));
            const uint8_t lightLow = ranges.At(at + 2),
                          lightHigh = std::max(ranges.At(at + 2), ranges.At(at + 3));
            if (darkLow == 0 && darkHigh == 0 && lightLow == 255 && lightHigh == 255) continue;
            r.share[c][which] = ShareTable(darkLow, darkHigh, lightLow, lightHigh);
            r.active[c][which] = any = true;
        }
    if (!any) return std::nullopt;
    return r;
}

void BlendIfRow(const BlendIfRanges& r, const composite::SourceRow& src, const uint8_t* backdrop, int64_t n,
                uint8_t* shape) {
    for (int64_t i = 0; i < n; ++i) {
        const int s[3] = {src.red[i * src.colorStep], src.green[i * src.colorStep],
                          src.blue[i * src.colorStep]};
        const uint8_t* b = backdrop + 4 * i;
        int share = 255;
        for (size_t which = 0; which < 2; ++which) {
            const int v[3] = {which == 0 ? s[0] : b[0], which == 0 ? s[1] : b[1], which == 0 ? s[2] : b[2]};
            // Over transparency there is nothing underlying to test.
            if (which == 1 && b[3] == 0) continue;
            if (r.active[0][which])
                share = blend::Mul(share, r.share[0][which][static_cast<size_t>(Grey(v[0], v[1], v[2]))]);
            for (size_t c = 0; c < 3; ++c)
                if (r.active[c + 1][which])
                    share = blend::Mul(share, r.share[c + 1][which][static_cast<size_t>(v[c])]);
        }
        shape[i] = static_cast<uint8_t>(blend::Mul(shape[i], share));
    }
}
