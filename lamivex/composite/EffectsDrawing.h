// A layer drawn with its effects onto a surface, in Photoshop's stacking order: drop shadows and outer
// glow under the layer, the layer's own pixels (its blend mode and fill), the overlays, inner glow and
// inner shadows over them inside its shape, strokes on top; the layer's opacity then fades the whole
// towards what was beneath (an opaque overlay over a layer at opacity 50 % shows the overlay at 50 %,
// not 25 %). Each effect has its own blend mode and opacity.
//
// The compositor draws the layer's own pixels between Below() and Above(). Effects that need nothing
// but the pixel's own shape (colour and gradient overlays) are drawn row by row (OverlayRow) as the
// layer is read; the others from a plane of the layer's shape.
#ifndef LAMIVEX_EFFECTSDRAWING_H
#define LAMIVEX_EFFECTSDRAWING_H

#include <cstdint>
#include <vector>

#include "composite/CompositeRows.h"
#include "composite/EffectPlanes.h"
#include "composite/LayerEffects.h"

namespace fx {

// A surface to draw on: straight RGBA over rect; inside a clipping group, also the shape of the group's
// base (one byte a pixel over rect), to which what is drawn is confined.
struct Target {
    uint8_t* px;
    lvx::RECT rect;
    int64_t stride;
    const uint8_t* clip = nullptr;
    uint8_t* At(int64_t x, int64_t y) const { return px + (y - rect.top) * stride + (x - rect.left) * 4; }
    const uint8_t* ClipAt(int64_t x, int64_t y) const {
        return clip + (y - rect.top) * (int64_t{rect.right} - rect.left) + (x - rect.left);
    }
    // A source row onto the surface (confined to the base's shape inside a clipping group).
    void Row(int64_t x, int64_t y, const composite::SourceRow& src, int64_t n,
             const composite::Blending& b) const {
        if (clip != nullptr)
            composite::ClipRow(At(x, y), ClipAt(x, y), src, n, b);
        else
            composite::CompositeRow(At(x, y), src, n, b);
    }
};

// Where gradients lie: the layer's box (effects aligned with the layer) and the canvas.
struct Boxes {
    paint::Box layer;
    paint::Box canvas;
};

// Every effect drawn needs only the shape of the pixel it draws (overlays).
bool RowWise(const LayerEffects& effects);

// How far beyond a pixel the effects read the layer's shape (blur, spread, choke, offsets), pixels.
int64_t ReadReach(const LayerEffects& effects);

class Styled {
  public:
    // The layer's effects over out (its box grown by effects.Reach(), within the target). shape holds
    // the layer's shape wherever it is not 0 within ReadReach() of out (null when RowWise()), box the
    // layer's pixels on the target. Keeps the target as it is beneath for the opacity.
    Styled(const Target& target, const lvx::RECT& out, const LayerEffects& effects, const Plane* shape,
           const lvx::RECT& box, uint8_t opacity, const Boxes& boxes);

    // Shadows and outer glows, before the layer's own pixels.
    void Below();
    // Outside strokes, just before the layer's own pixels: the layer and its outside stroke make one
    // isolated picture (measured on the anti-aliased edge of pt18 effect-stroke-gradient's text), so the
    // stroke goes beneath with (grown - shape) / (1 - shape) and the layer over it.
    void Behind();
    // Overlays, inner effects and strokes, after them (outside strokes too when behind is false).
    void Above(bool behind = true);
    // The overlays of row y over pixels x0 .. x0 + n - 1, whose shape is shape (RowWise effects).
    void OverlayRow(int64_t y, int64_t x0, int64_t n, const uint8_t* shape);
    // The layer's opacity over row y (row-wise drawing) or over everything drawn.
    void FadeRow(int64_t y);
    void Fade();

  private:
    void DrawEffect(const Effect& e, bool behind = false);
    void Paint(const Plane& alpha, const lvx::RECT& rect, const Effect& e);
    void PaintRow(int64_t y, int64_t x0, int64_t n, const uint8_t* alpha, const Effect& e);

    Target target;
    lvx::RECT out;
    const LayerEffects& effects;
    const Plane* shape;
    lvx::RECT box;
    uint8_t opacity;
    Boxes boxes;
    std::vector<uint8_t> before;  // the target over out before the layer, when opacity < 255
    // A row's colour and alpha for Paint.
    std::vector<uint8_t> red, green, blue, alpha;
    std::vector<float> t;
};

}  // namespace fx

#endif
