// A layer's effects (layer style), read from its effects descriptor ("lfx2", or "lmfx" where an effect
// is used more than once) into the settings the compositor draws: drop shadow, outer glow, colour,
// gradient and pattern overlays, inner glow, inner shadow, stroke, satin and bevel, in the order
// Photoshop stacks them (bottom first). Sizes and distances are in pixels;
// out-of-range values are clamped to Photoshop's own limits.
#ifndef LAMIVEX_LAYEREFFECTS_H
#define LAMIVEX_LAYEREFFECTS_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "composite/BlendModes.h"
#include "format/LayerRecord.h"
#include "paint/Gradient.h"
#include "paint/Pattern.h"

namespace fx {

enum class Kind : uint8_t {
    kDropShadow,
    kOuterGlow,
    kPatternOverlay,
    kGradientOverlay,
    kColorOverlay,
    kSatin,
    kInnerGlow,
    kInnerShadow,
    kStroke,
    kBevel,
};

// Where a stroke lies against the layer's edge.
enum class StrokePosition : uint8_t { kOutside, kInside, kCenter };

// Where a bevel shades: inside the edge, outside it, across it, or inside up and outside down.
enum class BevelStyle : uint8_t { kInner, kOuter, kEmboss, kPillow };

struct Effect {
    Kind kind = Kind::kColorOverlay;
    blend::Mode mode = blend::Mode::kNormal;
    uint8_t opacity = 255;
    std::array<uint8_t, 3> color{};
    // Shadows and glows: the offset (shadows), the size of the blur, the part of it that spreads the
    // shape (drop shadow, outer glow) or chokes it (inner effects), 0..1.
    double dx = 0, dy = 0;
    double size = 0;
    double spread = 0;
    bool knocksOut = true;    // drop shadow: the layer knocks it out ("layer knocks out drop shadow")
    bool fromCenter = false;  // inner glow: from the centre rather than the edge
    bool invert = false;      // satin: the shading turned over
    StrokePosition position = StrokePosition::kOutside;
    // A gradient (gradient overlay, a glow or stroke filled with one) and where it lies.
    bool gradient = false;
    paint::GradientRamp ramp;
    paint::GradientPlacement placement;
    // A pattern (pattern overlay, a stroke filled with one): its pixel (0, 0) at the phase, from the
    // layer's corner when linked with the layer, else the canvas's; scale 1 is its stored size.
    std::shared_ptr<const paint::PatternImage> pattern;
    double patternScale = 1, phaseX = 0, phaseY = 0;
    bool patternAlign = true;
    // Bevel and emboss, read as two effects that share the relief: its shadow, then its highlight.
    // The relief is the shape blurred over the size (half of it across the edge for the embosses),
    // softened, sloped by the depth (1 for 100 %) and lit from the angle at the altitude (degrees).
    BevelStyle bevelStyle = BevelStyle::kInner;
    bool highlight = false;
    bool up = true;
    double depth = 1, soften = 0, angle = 120, altitude = 30;
};

struct LayerEffects {
    // The effects drawn, bottom first.
    std::vector<Effect> effects;
    // What is not drawn, or drawn only approximately, in words for the report ("bevel and emboss is not
    // drawn").
    std::vector<std::string> notes;
    // The effects' own switch and at least one effect on: the layer is drawn with its style.
    bool on = false;

    // Reads record's effects; globalAngle is the document's (resource 1037) for effects that use it.
    // patterns: the document's, for pattern overlays and pattern strokes (without them those are
    // reported as not drawn).
    static LayerEffects Read(const LayerRecord& record, double globalAngle,
                             const paint::Patterns* patterns = nullptr);

    // How far beyond the layer's shape the effects draw (pixels, whole).
    int64_t Reach() const;
};

}  // namespace fx

#endif
