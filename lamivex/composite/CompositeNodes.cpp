// What each layer brings to the composite, read from its record: blend mode, visibility as the options
// say, transparency shapes, which mask plane acts with its density and feather, and what the file
// holds only as stored pixels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "composite/Compositor.h"
#include "decode/PixelMath.h"
#include "format/Resources.h"
#include "paint/Paint.h"

namespace {

// The first byte of a one-byte block (stored in four), or fallback.
uint8_t BlockByte(const LayerRecord& record, const char* key, uint8_t fallback) {
    const InfoBlock* block = record.Block(key);
    return block != nullptr && block->data.Size() >= 1 ? block->data.At(0) : fallback;
}

// Blend-if ranges that let everything through: every four-byte range is black 0 0, white 255 255.
bool BlendIfDefault(const CZanBytes& ranges) {
    const uint64_t used = ranges.Size() / 8 * 8;
    for (uint64_t at = 0; at < used; at += 4)
        if (ranges.Be32(at) != 0x0000FFFFu) return false;
    return true;
}

// The mask data past the user mask's rectangle, default colour and flags.
struct MaskTail {
    bool real = false;  // a real user mask is stored (36 bytes or more)
    uint8_t realFlags = 0;
    uint8_t realDefault = 0;
    lvx::RECT realRect{};
    uint8_t userDensity = 255;
    double userFeather = 0;
    uint8_t vectorDensity = 255;
    double vectorFeather = 0;
};

double Radius(const CZanBytes& data, uint64_t at) {
    const uint64_t bits = uint64_t{data.Be32(at)} << 32 | data.Be32(at + 4);
    double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v > 0 ? v : 0;  // a damaged value (negative, not a number) is no feather
}

MaskTail ReadMaskTail(const LayerRecord& record) {
    MaskTail t;
    const CZanBytes& d = record.maskData;
    if (d.Size() >= 36) {
        t.real = true;
        t.realFlags = d.At(18);
        t.realDefault = d.At(19);
        t.realRect = lvx::RECT{static_cast<int32_t>(d.Be32(24)), static_cast<int32_t>(d.Be32(20)),
                               static_cast<int32_t>(d.Be32(32)), static_cast<int32_t>(d.Be32(28))};
    }
    uint64_t at = d.Size() >= 36 ? 36 : 18;
    if ((record.mask.flags & 0x10) == 0 || d.Size() < at + 1) return t;
    const uint8_t which = d.At(at++);
    if ((which & 1) != 0) {
        if (d.Size() < at + 1) return t;
        t.userDensity = d.At(at++);
    }
    if ((which & 2) != 0) {
        if (d.Size() < at + 8) return t;
        t.userFeather = Radius(d, at);
        at += 8;
    }
    if ((which & 4) != 0) {
        if (d.Size() < at + 1) return t;
        t.vectorDensity = d.At(at++);
    }
    if ((which & 8) != 0 && d.Size() >= at + 8) t.vectorFeather = Radius(d, at);
    return t;
}

// Whether content drawn from a description (RGB paint) can be drawn in the document's mode: RGB of
// every depth. Greyscale documents' shapes are measured closer to Photoshop from their stored pixels.
bool PaintsIn(const PsdHeader& header) {
    return header.colorMode == 3;
}

// Whether an adjustment made for RGB pixels is drawn in the document's mode and depth: on 8-bit
// greyscale (its tables and threshold act on the grey channel as on a grey RGB pixel) and on 8-bit CMYK
// when its tables are the same for every channel (the black channel's own table is not read); measured
// exact on invert and posterize in both.
bool AdjustsIn(const PsdHeader& header, const LayerRecord& record, const adjust::Adjustment& a) {
    // Exposure works in linear light, which a greyscale document's dot gain changes: measured apart.
    if (header.depth != 8 || record.Block("expA") != nullptr) return false;
    using Kind = adjust::Adjustment::Kind;
    if (header.colorMode == 1) return a.kind == Kind::kTables || a.kind == Kind::kThreshold;
    return header.colorMode == 4 && a.kind == Kind::kTables && a.tables[0] == a.tables[1] &&
           a.tables[1] == a.tables[2];
}

// The kernels of the document's surfaces: 8-bit RGB's tuned ones when it is composited in place.
const composite::PixelKernels& KernelsOf(const PsdHeader& header, bool native) {
    if (!native) return composite::PixelKernels::For(3, color::Depth::k8);
    const auto mode = static_cast<color::Mode>(header.colorMode);
    return composite::PixelKernels::For(color::ColorChannels(mode, header.channelCount),
                                        static_cast<color::Depth>(header.depth));
}

}  // namespace

Compositor::Compositor(const ImageDecoder& core, const std::vector<TreeLayer>& layers,
                       const LamivexCompositeOptions& options, Describe describe,
                       const color::Converter* converter)
    : core(core),
      converter(converter),
      k(KernelsOf(core.File().header, converter != nullptr)),
      canvasRect{0, 0, static_cast<int32_t>(core.File().header.width),
                 static_cast<int32_t>(core.File().header.height)},
      patterns(core.File().globalBlocks),
      order(options.flags & LAMIVEX_COMPOSITE_BGRA),
      background((options.flags & LAMIVEX_COMPOSITE_BACKGROUND) != 0 ? options.background : nullptr),
      describe(std::move(describe)) {
    const std::unordered_set<int32_t> hidden(options.hide, options.hide + options.hideCount);
    const std::unordered_set<int32_t> shown(options.show, options.show + options.showCount);
    nodes.resize(layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const LamivexLayer& info = layers[i].info;
        const LayerRecord& record = core.File().layers[static_cast<size_t>(info.record)];
        Node& n = nodes[i];
        n.info = &info;
        n.group = info.kind == LAMIVEX_KIND_GROUP;
        const auto index = static_cast<int32_t>(i);
        n.visible = !hidden.count(index) && (shown.count(index) || info.visible);
        n.mode = blend::ModeOfKey(info.blendMode);
        // A pass-through group with fill opacity below 100 % is drawn as an isolated group in normal
        // mode with that fill (measured exact on pt18 passthrough_fill_adjustment, where an adjustment
        // inside then changes only the group's own layers).
        if (n.group && n.mode == blend::Mode::kPassThrough && info.fillOpacity != 255)
            n.mode = blend::Mode::kNormal;
        n.transparencyShapes = BlockByte(record, "tsly", 1) != 0;
        n.blendClippedAsGroup = BlockByte(record, "clbl", 1) != 0;
        n.knockout = n.group ? 0 : BlockByte(record, "knko", 0);
        n.blendIf = n.group ? std::nullopt : BlendIfRanges::Read(record.blendingRanges);
        n.box = lvx::RECT{};
        if (!n.group && Width(record.bounds) > 0 && Height(record.bounds) > 0)
            lvx::IntersectRect(&n.box, &record.bounds, &canvasRect);
        const MaskTail tail = ReadMaskTail(record);
        n.description = DescribeLayer(record, info.kind, core.File().header.width, core.File().header.height,
                                      tail.vectorDensity, tail.vectorFeather, patterns);
        // Paint is RGB: it is drawn in RGB and greyscale documents of every depth (NativeSource); in
        // other modes the layer's stored pixels stand for its content.
        const bool storedForDrawn =
            n.description->drawn && converter != nullptr && !PaintsIn(core.File().header);
        if (n.description->drawn && !storedForDrawn) n.box = n.description->contentBox;
        n.paintStored = storedForDrawn;
        // Photoshop blends a gradient of a 32-bit document in linear light, the paint in sRGB.
        const bool floatGradient =
            converter != nullptr && n.description->drawn && core.File().header.depth == 32 &&
            dynamic_cast<const paint::GradientPaint*>(n.description->fill.get()) != nullptr;

        // The user's pixel mask: the -2 plane, unless its flags say it was rendered from other data (a
        // vector mask drawn into pixels, which the layer's own alpha already holds); the user's mask is
        // then the real user mask, the -3 plane.
        n.maskChannel = 0;
        if (info.mask.present && record.HasChannel(-2)) {
            if ((info.mask.flags & 0x08) == 0) {
                if (info.mask.enabled) {
                    n.maskChannel = -2;
                    n.maskRect = record.mask.rect;
                    n.maskDefault = record.mask.defaultColor;
                }
            } else if (tail.real && record.HasChannel(-3) && (tail.realFlags & 0x02) == 0) {
                n.maskChannel = -3;
                n.maskRect = tail.realRect;
                n.maskDefault = tail.realDefault;
            }
        }
        n.density = tail.userDensity;
        n.feather = tail.userFeather;
        // A shape drawn from its stored pixels holds its vector mask in its alpha; a feather blurs it.
        const bool vector = record.HasAnyBlock({"vmsk", "vsms", "vscg", "vstk", "vogk"});
        const bool storedShape = n.description && !n.description->drawn &&
                                 n.description->vectorMask == LayerDescription::VectorMask::kNone;
        n.vectorFeather = vector && storedShape ? tail.vectorFeather : 0;

        uint32_t a = 0;
        const fx::LayerEffects effects = fx::LayerEffects::Read(record, GlobalAngle(core.File()), &patterns);
        if (effects.on) {
            a |= kEffects;
            // Effects are drawn on 8-bit RGB surfaces; in other documents they are reported, not drawn.
            if (converter == nullptr) n.effects = std::make_shared<const fx::LayerEffects>(effects);
        }
        if (info.kind == LAMIVEX_KIND_ADJUSTMENT) {
            n.adjustment = adjust::Adjustment::Read(record);
            const bool inThisDocument =
                !n.adjustment || converter == nullptr || AdjustsIn(core.File().header, record, *n.adjustment);
            if (!inThisDocument) n.adjustment.reset();
            if (!n.adjustment) {
                a |= kAdjustment;
                n.adjustmentNote = adjust::Adjustment::WhyNot(record, inThisDocument);
            } else if (!n.adjustment->approximation.empty()) {
                a |= kAdjustment;
                n.adjustmentNote = n.adjustment->approximation;
            }
        }
        // Fills and shapes are drawn completely (from their stored pixels, Photoshop's own drawing, or
        // from their description) unless the description says what was approximated.
        if (n.description && (n.description->fillApproximate || storedForDrawn || floatGradient))
            a |= info.kind == LAMIVEX_KIND_FILL ? kFill : kShape;
        if (info.kind == LAMIVEX_KIND_TEXT) a |= kText;
        if (info.kind == LAMIVEX_KIND_SMART_OBJECT || record.Block("PlcL") != nullptr) a |= kSmartObject;
        if (n.description && n.description->vectorApproximate) a |= kVectorMask;
        // Densities are drawn as Photoshop draws them; a feather is a Gaussian blur measured to within a
        // few levels of Photoshop's own.
        if (tail.userFeather != 0 || tail.vectorFeather != 0) a |= kMaskParameters;
        if (std::memcmp(info.blendMode, "diss", 4) == 0) a |= kDissolve;
        // Blend-if ranges of layers and shallow knockout are drawn; the ranges of groups and of clipped
        // layers, and deep knockout (drawn as shallow), are not, nor either on a layer drawn with its
        // effects.
        const bool styled = !n.group && n.effects != nullptr && !n.effects->effects.empty();
        if ((n.group || info.clipping || styled) && !BlendIfDefault(record.blendingRanges)) a |= kBlendIf;
        if (n.knockout > 1 || (styled && n.knockout != 0)) a |= kKnockout;
        // Both read the canvas as 8-bit RGB: in other documents the layer is drawn without them.
        if (converter != nullptr && n.blendIf) {
            a |= kBlendIf;
            n.blendIf.reset();
            n.notes.emplace_back("its blend-if ranges are applied in 8-bit RGB documents only");
        }
        if (converter != nullptr && n.description && n.description->artboard &&
            n.description->artboard->background && k.channels != 3)
            n.notes.emplace_back("its artboard's background colour is drawn in RGB documents only");
        if (converter != nullptr && n.knockout != 0) {
            a |= kKnockout;
            n.knockout = 0;
            n.notes.emplace_back("its knockout is drawn in 8-bit RGB documents only");
        }
        n.approximations = a;
        n.extentKnown = false;
        n.extent = lvx::RECT{};
        n.reach = lvx::RECT{};
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
        const int32_t parent = nodes[i].info->parent;
        (parent < 0 ? top : nodes[static_cast<size_t>(parent)].children).push_back(static_cast<int32_t>(i));
    }
    if ((options.flags & LAMIVEX_COMPOSITE_GROUP) != 0)
        top = nodes[static_cast<size_t>(options.group)].children;
}
