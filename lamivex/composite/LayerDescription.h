// What a layer's blocks describe beyond its stored pixels, as the compositor draws it:
//
// - its vector mask ("vmsk", "vsms"), unless disabled: Photoshop stores it drawn into a mask plane
//   (channel -2 flagged as rendered from other data), which is used as it is; without that plane the
//   path is rasterised. A shape's stored pixels already hold it. The mask parameters' vector density
//   and feather act on it as a user mask's do.
// - the content of fill layers and shapes ("SoCo", "GdFl", "PtFl", or "vscg" beside a vector stroke):
//   drawn from the description where the stored pixels do not cover what the layer shows (no pixels,
//   a rectangle smaller than the path's box or, without a path, the canvas; or a vector mask density
//   that shows the fill beyond the path), and taken from the stored pixels otherwise, since those are
//   Photoshop's own drawing of it.
// - an artboard's rectangle and background colour.
#ifndef LAMIVEX_COMPOSITE_LAYERDESCRIPTION_H
#define LAMIVEX_COMPOSITE_LAYERDESCRIPTION_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "format/LayerRecord.h"
#include "format/PathRecords.h"
#include "lvx/Rect.h"
#include "paint/Paint.h"
#include "paint/Pattern.h"

struct LayerDescription {
    // The vector mask as it acts on the layer's shape; none when there is none, it is disabled, or the
    // stored pixels already hold it.
    enum class VectorMask : uint8_t { kNone, kPlane, kPath };
    VectorMask vectorMask = VectorMask::kNone;
    lvx::RECT planeRect{};  // kPlane: the plane's rectangle and the value outside it
    uint8_t planeDefault = 0;
    std::optional<psd::VectorPath> path;  // kPath, and drawn content clipped to a path
    uint8_t vectorDensity = 255;
    double vectorFeather = 0;

    // Content drawn from the description instead of the stored pixels: its paint over contentBox (the
    // canvas part it can reach), clipped to the path when there is one.
    std::unique_ptr<paint::Paint> fill;
    bool drawn = false;
    lvx::RECT contentBox{};
    // A fill's or shape's path box, drawn or not: what its effects' gradients align with (Photoshop
    // measures the shape, not the pixels it stored around it). None without a path, or with one that
    // covers the canvas beyond its outline (inverted).
    std::optional<paint::Box> shapeBox;

    // An artboard (a group with "artb", "artd" or "abdd"): its content is cut to its rectangle, over its
    // background colour unless that is transparent.
    struct Artboard {
        lvx::RECT rect{};
        bool background = true;
        uint8_t color[3] = {255, 255, 255};
    };
    std::optional<Artboard> artboard;

    // What could not be drawn as described, in words (the composite report lists them).
    std::vector<std::string> notes;
    bool fillApproximate = false;
    bool vectorApproximate = false;
};

// The description of record (a layer, not a group), for a canvas of width x height; kind is the
// layer's kind (LAMIVEX_KIND_*); the vector mask's density and feather come from its mask parameters.
// Never throws for damaged blocks: what cannot be read becomes a note.
std::shared_ptr<LayerDescription> DescribeLayer(const LayerRecord& record, int32_t kind, uint32_t width,
                                                uint32_t height, uint8_t vectorDensity, double vectorFeather,
                                                const paint::Patterns& patterns);

#endif
