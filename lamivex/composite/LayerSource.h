// One layer as the compositor reads it: over a box of the canvas, row by row from the top, its colour
// planes and its shape (alpha, feathered when its vector mask is, times its user mask with the mask's
// default colour outside the mask's rectangle, density and feather). Rows come straight from the file
// (raw) or are decoded into row buffers (run-length); only planes with a feather are worked out whole,
// over the box.
#ifndef LAMIVEX_LAYERSOURCE_H
#define LAMIVEX_LAYERSOURCE_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "composite/CompositeRows.h"
#include "composite/Compositor.h"
#include "decode/PlaneRows.h"

class LayerSource {
  public:
    // Plans the layer of n and prepares its rows over box, which lies inside its bounds. Throws
    // CoreError (303, 310, 320) for damaged data.
    LayerSource(const ImageDecoder& core, const Compositor::Node& n, const lvx::RECT& box);

    // Row y of the box (rows asked for from the top down). Valid until the next call. Throws as above.
    composite::SourceRow Row(int64_t y);

  private:
    // The mask's value row over the box for document row y: default colour, the plane where it lies,
    // then density.
    const uint8_t* MaskRow(int64_t y);

    lvx::RECT bounds;
    lvx::RECT box;
    int64_t width;  // the box's
    std::array<std::optional<PlaneRows>, 4> lanes;
    std::vector<uint8_t> opaque;
    std::optional<PlaneRows> mask;
    uint8_t maskDefault = 255;
    std::array<uint8_t, 256> density{};
    bool dense = false;                   // density below 255
    std::vector<uint8_t> maskValues;      // the whole box's mask values, when feathered
    std::vector<uint8_t> featheredAlpha;  // the whole box's alpha, when the vector mask is feathered
    std::vector<uint8_t> values;          // a mask row
    std::vector<uint8_t> shape;           // a shape row
    bool masked = false;
};

// The values of a group's (or layer's) user mask over rect, as LayerSource works them out: for group
// masks, which act over the whole group. Throws as LayerSource.
void MaskValuesOver(const ImageDecoder& core, const Compositor::Node& n, const lvx::RECT& rect, uint8_t* out);

#endif
