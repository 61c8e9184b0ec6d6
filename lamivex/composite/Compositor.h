// Flattens the layer tree of a document onto a canvas as Photoshop does (docs/compositing.md): clipping
// groups, isolated and pass-through groups with their opacity and mask, each layer's mask, opacity,
// fill and blend mode. Layers are read row by row from their planes, one layer at a time; a group that
// needs a canvas of its own gets one the size of its extent (the part of the canvas its layers reach)
// within the band of rows being drawn. A document is composited in its own colour mode and depth (a
// CMYK document in CMYK, a 16-bit one at 16 bits, a 32-bit one in linear float: PixelKernels.h) and
// converted to RGBA at the end; such a document is drawn in one band, on a surface of its own.
#ifndef LAMIVEX_COMPOSITOR_H
#define LAMIVEX_COMPOSITOR_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "color/Converter.h"
#include "composite/Adjustment.h"
#include "composite/BlendIf.h"
#include "composite/BlendModes.h"
#include "composite/EffectPlanes.h"
#include "composite/LayerDescription.h"
#include "composite/LayerEffects.h"
#include "composite/PixelKernels.h"
#include "decode/ImageDecoder.h"
#include "document/LayerTree.h"
#include "lamivexdoc.h"
#include "paint/Pattern.h"

class Compositor {
  public:
    // How the compositor names a layer record in its notes ("layer 3 "Sky"").
    using Describe = std::function<std::string(int32_t record)>;

    // options were checked by the caller: indexes in range, group a group. converter turns the colours
    // of a document other than 8-bit RGB into RGBA (null for 8-bit RGB, which is composited in place in
    // the caller's RGBA canvas); it must outlive the compositor. Adjustment layers and content drawn from
    // descriptions are 8-bit RGB's: elsewhere they are left to their stored pixels, and the report says so.
    Compositor(const ImageDecoder& core, const std::vector<TreeLayer>& layers,
               const LamivexCompositeOptions& options, Describe describe,
               const color::Converter* converter = nullptr);

    // The memory the buffers of groups and clipping may take besides the caller's canvas: the canvas is
    // drawn in bands of rows that keep them within it, whatever the depth of the groups.
    static constexpr int64_t kScratchBytes = int64_t{64} << 20;
    // Documents other than 8-bit RGB are drawn in one band: the buffers of their groups and clipping
    // cover the whole canvas at the document's depth, and may take this many times the budget (4 GiB
    // for the default), a bound on what a crafted nesting can ask.
    static constexpr int64_t kOneBandScale = 64;

    // Composites into canvas (width x height RGBA, in the order and on the background asked for) and
    // fills report. Throws CoreError, naming the layer record, for a layer that cannot be read, and
    // CoreError 316 (end: the bytes a row needs, expected: scratchBytes) before anything is drawn when
    // the buffers of one row of an 8-bit RGB canvas would exceed scratchBytes, or (value 1: end the
    // bytes of the whole canvas) when those of another document would exceed kOneBandScale times it;
    // std::bad_alloc.
    void Run(uint8_t* canvas, LamivexCompositeReport& report, int64_t scratchBytes = kScratchBytes);
    // The bytes the buffers of groups and clipping take for one row of the canvas: the least scratch
    // budget Run takes (0 for a document drawn in one band).
    int64_t ScratchRowBytes();
    // One layer or group alone, as it looks in the document over transparency (its content, masks,
    // opacity and fill; not its blend mode, which has nothing beneath it, nor a base it is clipped to):
    // into pixels over SoloRect(index), the part of the canvas it can change, in bands as Run.
    lvx::RECT SoloRect(int32_t index);
    void RunSolo(int32_t index, uint8_t* pixels, LamivexCompositeReport& report,
                 int64_t scratchBytes = kScratchBytes);
    // What the drawn layers' descriptions could not give as described, each naming its layer
    // ("layer 2 "Logo": a pattern fill is not drawn"), after Run.
    const std::vector<std::string>& Notes() const { return notes; }

    // What the file holds only as stored pixels (bits), by layer: the report's categories.
    enum Approximation : uint32_t {
        kEffects = 1u << 0,
        kAdjustment = 1u << 1,
        kFill = 1u << 2,
        kText = 1u << 3,
        kShape = 1u << 4,
        kSmartObject = 1u << 5,
        kVectorMask = 1u << 6,
        kMaskParameters = 1u << 7,
        kDissolve = 1u << 8,
        kBlendIf = 1u << 9,
        kKnockout = 1u << 10
    };

    // A layer or group as the compositor sees it.
    struct Node {
        const LamivexLayer* info;
        bool group;
        bool visible;  // its flag, or what the options say instead
        blend::Mode mode;
        bool transparencyShapes;
        bool blendClippedAsGroup;  // "clbl": the layers clipped to it blend with it as a group
        uint8_t knockout;          // "knko": 0 none, 1 shallow, 2 deep
        std::optional<BlendIfRanges> blendIf;
        lvx::RECT box;  // its pixels on the canvas (layers)
        // The user's pixel mask as it acts: which plane (-2, -3, or 0 for none), its rectangle, the
        // value outside it, density and feather (0: none).
        int16_t maskChannel;
        lvx::RECT maskRect;
        uint8_t maskDefault;
        uint8_t density;
        double feather;
        double vectorFeather;  // > 0: the stored alpha of a shape is its vector mask, blurred this much
        // What the layer's blocks describe: its vector mask and content drawn from the description
        // (null for groups).
        std::shared_ptr<const LayerDescription> description;
        bool paintStored;  // content the description draws is taken from the stored pixels instead
        uint32_t approximations;
        std::optional<adjust::Adjustment> adjustment;     // an adjustment layer that is drawn
        std::string adjustmentNote;                       // one that is not: why, in words
        std::shared_ptr<const fx::LayerEffects> effects;  // its effects, when some are on
        bool effectsDrawn = false;                        // they were drawn (set while drawing)
        std::vector<int32_t> children;                    // bottom first
        std::vector<std::string> notes;                   // what is not drawn in this document, in words
        bool extentKnown;
        lvx::RECT extent;  // the part of the canvas its pixels can change
        lvx::RECT reach;   // groups: the part its content draws on, before an artboard cuts it
    };

    struct Surface;

  private:
    void RunOver(const lvx::RECT& rect, uint8_t* pixels, LamivexCompositeReport& report,
                 int64_t scratchBytes);
    void DrawList(Surface& s, const std::vector<int32_t>& list);
    void DrawNode(Surface& s, Node& n);
    void DrawLayer(Surface& s, Node& n);
    // A layer with its effects; clip: the shape of the base (over s) of the clipping group it is in.
    void DrawLayerWithEffects(Surface& s, Node& n, const uint8_t* clip = nullptr);
    lvx::RECT LayerBounds(const Node& n) const;
    // The box n's effects' gradients align with: its shape's path box, else its bounds.
    paint::Box AlignBox(const Node& n) const;
    // The shape of layer n over shape's rectangle (within its bounds), as its effects read it.
    void ReadShape(Node& n, fx::Plane& shape);
    void DrawGroup(Surface& s, Node& n);
    // A group's children onto s (a pass-through group's), with its knockout backdrop when one knocks out.
    void DrawChildren(Surface& s, Node& g, const lvx::RECT& ext);
    // Row y of the backdrop a knockout reveals, over n pixels from x0 (transparent beyond it).
    void KnockoutBackdrop(int64_t x0, int64_t y, int64_t n, uint8_t* out) const;
    bool KnocksOut(const std::vector<int32_t>& list) const;
    void DrawClipGroup(Surface& s, Node& base, const std::vector<int32_t>& clips);
    void DrawClippedSeparately(Surface& s, Node& base, const std::vector<int32_t>& clips);
    // An adjustment layer onto s, over the part of it the layer reaches, its mask times the mask of
    // clipBase (an adjustment it is clipped to) when there is one.
    void DrawAdjustment(Surface& s, Node& n, Node* clipBase = nullptr);
    // n's adjustment onto s over rect, through mask (8-bit levels over rect) when not null.
    void ApplyAdjustment(Surface& s, Node& n, const lvx::RECT& rect, const uint8_t* mask);
    // The layers clipped to an adjustment layer: confined to its mask.
    void DrawClippedToAdjustment(Surface& s, Node& base, const std::vector<int32_t>& clips);
    // The mask values of n over rect, or false when n has no mask.
    bool MaskOver(const Node& n, const lvx::RECT& rect, std::vector<uint8_t>& values);
    // The 8-bit levels of n's user mask over rect, at any depth.
    void UserMaskOver(const Node& n, const lvx::RECT& rect, uint8_t* out);
    // 8-bit levels as samples of the surfaces' kind.
    std::vector<uint8_t> Samples(std::vector<uint8_t> levels) const;
    // 8-bit paint as samples of the surfaces' kind: colour (sRGB-encoded, to linear light in a 32-bit
    // document, as NativeSource takes paint) or, not colour, as Samples.
    std::vector<uint8_t> PaintSamples(std::vector<uint8_t> levels, bool colour) const;
    // Calls each(y, row) for the rows of n's layer over box, from the top down.
    template <typename Each>
    void ReadLayer(const Node& n, const lvx::RECT& box, Each each);
    // A node alone over its extent: a layer's colour with its shape as alpha, or a group's content
    // flattened in isolation with its mask in alpha.
    void Flatten(Node& n, Surface& out);
    // The group mask's values times opacity over rect as samples of the surfaces' kind, or nothing when
    // the group has neither.
    bool GroupFade(const Node& n, const lvx::RECT& rect, std::vector<uint8_t>& fade);
    // A group's vector mask (drawn or rendered by Photoshop) multiplied into k over rect.
    bool HasVectorMask(const Node& n) const;
    void MultiplyVectorMask(const Node& n, const lvx::RECT& rect, uint8_t* k);
    // An artboard's background colour over its rectangle, within ext, before its content.
    void DrawArtboardBackground(Surface& s, const Node& g, const lvx::RECT& ext);
    const lvx::RECT& Extent(Node& n);
    // A group drawn straight onto s, without a buffer of its own: a pass-through group at full opacity
    // without a mask, or any group at full opacity and fill without a mask onto a transparent surface
    // (blank: nothing drawn on it yet).
    bool Direct(const Node& g, bool blank) const;
    // The bytes of buffers that drawing list onto a surface (blank or not) takes per row of the band, at
    // most: along its deepest nesting.
    int64_t RowBytes(const std::vector<int32_t>& list, bool blank);
    // The layer drawn first onto the canvas when it is a layer on its own (no group, nothing clipped
    // to it, fill not inside the blend) whose box is not empty: it is drawn as onto transparency.
    const Node* FirstLayer() const;
    void Report(const std::vector<int32_t>& list, LamivexCompositeReport& report);
    void Count(const Node& n, LamivexCompositeReport& report);

    const ImageDecoder& core;
    const color::Converter* converter;
    const composite::PixelKernels& k;
    lvx::RECT canvasRect;
    paint::Patterns patterns;  // the document's, for pattern fills and overlays
    std::vector<Node> nodes;
    std::vector<int32_t> top;  // the top level, bottom first, or the group's content
    uint32_t order;
    const uint8_t* background;
    const Node* blankLayer = nullptr;
    Describe describe;
    std::vector<std::string> notes;
    // What a knockout layer reveals: the canvas before its pass-through group, or transparency (null).
    const Surface* knockBackdrop = nullptr;
    friend class LayerSource;
};

#endif
