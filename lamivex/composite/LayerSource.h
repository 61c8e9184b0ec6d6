// One layer as the compositor reads it: over a box of the canvas, row by row from the top, its colour
// and its shape. Colour comes from its planes, or from its paint where its content is drawn from its
// description (LayerDescription); the shape is its alpha (the paint's opacity; feathered when a
// stored shape's vector mask is), times its vector mask (Photoshop's rendered plane or the path, with
// the vector density and feather), times its user mask with the mask's default colour outside the
// mask's rectangle, density and feather. Rows come straight from the file (raw) or are decoded into
// row buffers (run-length); only planes with a feather are worked out whole, over the box.
#ifndef LAMIVEX_LAYERSOURCE_H
#define LAMIVEX_LAYERSOURCE_H

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "composite/CompositeRows.h"
#include "composite/Compositor.h"
#include "decode/PlaneRows.h"
#include "vector/PathCoverage.h"

class LayerSource {
  public:
    // Plans the layer of n and prepares its rows over box, which lies inside its bounds (or, for content
    // drawn from its description, its content box). Throws CoreError (303, 310, 320) for damaged data.
    LayerSource(const ImageDecoder& core, const Compositor::Node& n, const lvx::RECT& box);

    // Row y of the box (rows asked for from the top down). Valid until the next call. Throws as above.
    composite::SourceRow Row(int64_t y);

  private:
    // The mask's value row over the box for document row y: default colour, the plane where it lies,
    // then density.
    const uint8_t* MaskRow(int64_t y);
    // The vector mask's value row over the box for document row y.
    const uint8_t* VectorRow(int64_t y);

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
    // Drawn content: the paint and its rows.
    const paint::Paint* paint = nullptr;
    std::array<std::vector<uint8_t>, 4> painted;
    // The vector mask: rows of the rendered plane, or of the path, or the whole box when feathered.
    bool vectored = false;
    std::optional<PlaneRows> vectorPlane;
    uint8_t vectorDefault = 0;
    std::unique_ptr<raster::PathCoverage> coverage;
    std::array<uint8_t, 256> vectorDensity{};
    bool vectorDense = false;
    std::vector<uint8_t> vectorValues;  // the whole box's, when feathered
    std::vector<uint8_t> vectorRow;
    std::vector<uint8_t> combined;  // the shape so far, when several factors meet
};

// The values of a group's (or layer's) user mask over rect, as LayerSource works them out: for group
// masks, which act over the whole group. Throws as LayerSource.
void MaskValuesOver(const ImageDecoder& core, const Compositor::Node& n, const lvx::RECT& rect, uint8_t* out);

// The same for the vector mask (n.description has one). Throws as LayerSource; a path too costly to
// draw gives 0 (the path is refused, the report says so).
void VectorValuesOver(const ImageDecoder& core, const Compositor::Node& n, const lvx::RECT& rect, uint8_t* out);

#endif
