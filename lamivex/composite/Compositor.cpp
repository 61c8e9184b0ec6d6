// The walk over the layer tree. Each surface is straight colour and alpha over a rectangle of the canvas,
// at the document's depth and in its colour mode (PixelKernels: RGBA bytes in an 8-bit RGB document);
// every surface the ordinary step draws onto starts transparent black and keeps colour 0 wherever alpha
// is 0, so a source pixel with no coverage leaves it as it is and work stays inside each node's extent.
// A document in another mode or depth is converted to RGBA when the walk is done.
#include "composite/Compositor.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "color/SrgbCurve.h"
#include "composite/BlendIf.h"
#include "composite/CompositeRows.h"
#include "composite/EffectsDrawing.h"
#include "composite/LayerSource.h"
#include "composite/NativeSource.h"
#include "decode/PixelMath.h"
#include "file/CoreError.h"

using composite::Blending;
using composite::RgbaRow;

namespace {

// Surfaces larger than this are written around the cache where whole blocks are stored: they cannot
// be found there afterwards anyway.
constexpr size_t kStreamBytes = size_t{8} << 20;

// The bytes of an image of r, a part of the canvas, at pixelBytes a pixel: more than a 32-bit process
// can hold for the largest canvases.
size_t CanvasBytes(const lvx::RECT& r, size_t pixelBytes = 4) {
    const uint64_t pixels = uint64_t{static_cast<uint32_t>(Width(r))} * static_cast<uint32_t>(Height(r));
    if (pixels > SIZE_MAX / pixelBytes) throw std::bad_alloc();
    return static_cast<size_t>(pixels * pixelBytes);
}

}  // namespace

struct Compositor::Surface {
    lvx::RECT rect;
    uint8_t* px;
    int64_t pixel;  // bytes a pixel
    int64_t stride;
    std::vector<uint8_t> own;
    bool blank = true;  // transparent: nothing has been drawn on it yet

    // A transparent surface of its own over rect, a part of the canvas.
    Surface(const lvx::RECT& r, size_t pixelBytes)
        : rect(r),
          pixel(static_cast<int64_t>(pixelBytes)),
          stride(Width(r) * pixel),
          own(CanvasBytes(r, pixelBytes)) {
        px = own.data();
    }
    Surface(const lvx::RECT& r, size_t pixelBytes, uint8_t* pixels)
        : rect(r), px(pixels), pixel(static_cast<int64_t>(pixelBytes)), stride(Width(r) * pixel) {}

    uint8_t* At(int64_t x, int64_t y) { return px + (y - rect.top) * stride + (x - rect.left) * pixel; }
};

namespace {

lvx::RECT Intersection(const lvx::RECT& a, const lvx::RECT& b) {
    lvx::RECT r{};
    if (!lvx::IntersectRect(&r, &a, &b)) return lvx::RECT{};
    return r;
}

bool Empty(const lvx::RECT& r) {
    return Width(r) <= 0 || Height(r) <= 0;
}

lvx::RECT Union(const lvx::RECT& a, const lvx::RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return lvx::RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                     std::max(a.bottom, b.bottom)};
}

// Calls f(base, first, end) for each base of list and its clipped layers list[first .. end).
template <typename F>
void EachBase(const std::vector<Compositor::Node>& nodes, const std::vector<int32_t>& list, F f) {
    for (size_t i = 0; i < list.size();) {
        size_t j = i + 1;
        while (j < list.size() && nodes[static_cast<size_t>(list[j])].info->clipping)
            ++j;
        f(list[i], i + 1, j);
        i = j;
    }
}

}  // namespace

// Runs work that reads a layer's planes; damaged data fails naming the layer.
template <typename Work>
void Reading(const Compositor::Node& n, Work work) {
    try {
        work();
    } catch (CoreError& e) {
        e.layer = n.info->record;
        throw;
    }
}

bool Compositor::Direct(const Node& g, bool blank) const {
    if (g.maskChannel != 0 || HasVectorMask(g) || g.info->opacity != 255) return false;
    if (g.description && g.description->artboard) return false;  // its rectangle cuts its content
    if (g.mode == blend::Mode::kPassThrough) return true;
    // Onto a transparent surface, content at full strength in any mode is the content itself (BlankRow).
    const Blending b(g.mode, 255, static_cast<uint8_t>(g.info->fillOpacity), true);
    return blank && !b.fillInside && b.alpha[255] == 255;
}

int64_t Compositor::RowBytes(const std::vector<int32_t>& list, bool blank) {
    // Bytes per pixel of a row of an extent: a group's content (or a faded pass-through group's canvas
    // before it), a clipping buffer, what is clipped to an adjustment, the backdrop layers knock out to:
    // four; a base's shape one; a mask's values one, a vector mask two; a feathered mask or vector mask
    // one each; an adjustment's masks two.
    const auto wide = [&](Node& n, int64_t bytes) { return Width(Extent(n)) * bytes; };
    const auto masks = [&](Node& n) {
        return wide(n, (n.maskChannel != 0 ? 1 : 0) + (HasVectorMask(n) ? 2 : 0));
    };
    const auto layer = [&](Node& n) {
        return int64_t{(n.feather > 0) + (n.vectorFeather > 0)} * Width(n.box) +
               (n.adjustment ? wide(n, 2) : 0);
    };
    const auto flattened = [&](Node& n) {  // Flatten into a buffer of its own
        return n.group ? RowBytes(n.children, true) + masks(n) : layer(n);
    };
    const auto knockout = [&](Node& g) { return KnocksOut(g.children) ? wide(g, 4) : 0; };
    int64_t most = 0;
    EachBase(nodes, list, [&](int32_t b, size_t first, size_t end) {
        Node& base = nodes[static_cast<size_t>(b)];
        if (!base.visible) return;
        int64_t clips = -1;
        for (size_t k = first; k < end; ++k) {
            Node& clip = nodes[static_cast<size_t>(list[k])];
            if (!clip.visible) continue;
            const int64_t one = clip.adjustment   ? layer(clip) + masks(base)
                                : base.adjustment ? wide(clip, 5) + flattened(clip) + masks(base)
                                                  : (clip.group ? wide(clip, 4) : 0) + flattened(clip);
            clips = std::max(clips, one);
        }
        int64_t need = 0;
        if (clips >= 0 && base.adjustment)
            need = std::max(layer(base), clips);
        else if (clips >= 0)
            need = wide(base, 5) + std::max(flattened(base), clips);
        else if (!base.group)
            need = layer(base);
        else if (Direct(base, blank))
            need = knockout(base) + RowBytes(base.children, blank);
        else
            need = wide(base, 4) + masks(base) + wide(base, 1) + knockout(base) +
                   RowBytes(base.children, base.mode == blend::Mode::kPassThrough ? blank : true);
        blank = false;
        most = std::max(most, need);
    });
    return most;
}

void Compositor::Run(uint8_t* canvas, LamivexCompositeReport& report, int64_t scratchBytes) {
    RunOver(canvasRect, canvas, report, scratchBytes);
}

lvx::RECT Compositor::SoloRect(int32_t index) {
    return Intersection(Extent(nodes[static_cast<size_t>(index)]), canvasRect);
}

void Compositor::RunSolo(int32_t index, uint8_t* pixels, LamivexCompositeReport& report,
                         int64_t scratchBytes) {
    // The layer alone is the whole list: not clipped to anything, shown whatever its own flag and its
    // groups' say.
    Node& n = nodes[static_cast<size_t>(index)];
    n.visible = true;
    top = {index};
    RunOver(SoloRect(index), pixels, report, scratchBytes);
}

void Compositor::RunOver(const lvx::RECT& rect, uint8_t* pixels, LamivexCompositeReport& report,
                         int64_t scratchBytes) {
    // Groups that need a buffer of their own get one over the band being drawn, not over the image: the
    // image is drawn in bands of rows, as tall as the buffers of the deepest nesting let them be within
    // the scratch budget. Each band is drawn exactly as the whole image would be.
    const int64_t height = Height(rect), w = Width(rect);
    if (converter != nullptr) {
        // The document's own space and depth on a surface of its own, one band (each layer's planes are
        // decoded once), converted to RGBA row by row when the walk is done. The groups' buffers then
        // cover the canvas at the depth: refused before anything is allocated beyond the bound.
        const double need = static_cast<double>(RowBytes(top, true)) * static_cast<double>(k.PixelBytes()) /
                            4 * static_cast<double>(height);
        const double bound = static_cast<double>(scratchBytes) * kOneBandScale;
        if (need > bound)
            throw CoreError{LAMIVEX_NO_MEMORY,
                            "the groups and clipping of the composite",
                            CoreError::kNowhere,
                            static_cast<uint64_t>(std::min(need, 1e18)),
                            static_cast<uint64_t>(bound),
                            1};
        Surface s(rect, k.PixelBytes());
        std::memset(s.px, 0, s.own.size());
        DrawList(s, top);
        Report(top, report);
        color::Rows rows;
        rows.step = k.channels + 1;
        for (int64_t y = rect.top; y < rect.bottom; ++y) {
            const uint8_t* p = s.At(rect.left, y);
            for (int c = 0; c < k.channels; ++c)
                rows.color[c] = p + static_cast<size_t>(c) * k.sampleBytes;
            rows.alpha = p + static_cast<size_t>(k.channels) * k.sampleBytes;
            uint8_t* out = pixels + (y - rect.top) * w * 4;
            converter->Convert(rows, w, color::Output::kRgba8, out);
            if (background != nullptr || order == LAMIVEX_COMPOSITE_BGRA)
                composite::FinishRow(out, w, background, order == LAMIVEX_COMPOSITE_BGRA);
        }
        return;
    }
    const int64_t rowBytes = ScratchRowBytes();
    if (rowBytes > scratchBytes)
        throw CoreError{LAMIVEX_NO_MEMORY, "the groups and clipping of the composite", CoreError::kNowhere,
                        static_cast<uint64_t>(rowBytes), static_cast<uint64_t>(scratchBytes)};
    const int64_t bandRows =
        rowBytes == 0 ? std::max<int64_t>(height, 1) : std::min(height, scratchBytes / rowBytes);
    // The image starts transparent. When what is drawn first is a layer on its own, it is drawn as onto
    // transparency over its box, and only the rest is cleared: the image is written once, not twice.
    blankLayer = FirstLayer();
    const lvx::RECT box = blankLayer != nullptr ? Intersection(blankLayer->box, rect) : lvx::RECT{};
    if (blankLayer != nullptr && Empty(box)) blankLayer = nullptr;
    for (int64_t bandTop = rect.top; bandTop < rect.bottom; bandTop += bandRows) {
        const auto bottom = static_cast<int32_t>(std::min<int64_t>(rect.bottom, bandTop + bandRows));
        Surface s(lvx::RECT{rect.left, static_cast<int32_t>(bandTop), rect.right, bottom}, 4,
                  pixels + (bandTop - rect.top) * w * 4);
        for (int64_t y = bandTop; y < bottom; ++y) {
            if (y < box.top || y >= box.bottom) {
                std::memset(s.At(rect.left, y), 0, static_cast<size_t>(w * 4));
            } else {
                std::memset(s.At(rect.left, y), 0, static_cast<size_t>(box.left - rect.left) * 4);
                std::memset(s.At(box.right, y), 0, static_cast<size_t>(rect.right - box.right) * 4);
            }
        }
        DrawList(s, top);
        if (background != nullptr || order == LAMIVEX_COMPOSITE_BGRA)
            for (int64_t y = bandTop; y < bottom; ++y)
                composite::FinishRow(s.At(rect.left, y), w, background, order == LAMIVEX_COMPOSITE_BGRA);
    }
    Report(top, report);
}

int64_t Compositor::ScratchRowBytes() {
    return converter != nullptr ? 0 : RowBytes(top, true);
}

std::vector<uint8_t> Compositor::Samples(std::vector<uint8_t> levels) const {
    if (k.sampleBytes == 1) return levels;
    std::vector<uint8_t> out(levels.size() * k.sampleBytes);
    k.fromMask(levels.data(), out.data(), static_cast<int64_t>(levels.size()));
    return out;
}

std::vector<uint8_t> Compositor::PaintSamples(std::vector<uint8_t> levels, bool colour) const {
    if (k.sampleBytes == 1 || !colour) return Samples(std::move(levels));
    std::vector<uint8_t> out(levels.size() * k.sampleBytes);
    for (size_t i = 0; i < levels.size(); ++i) {
        if (k.sampleBytes == 2) {
            const uint16_t v = color::To16(levels[i]);
            std::memcpy(out.data() + 2 * i, &v, 2);
        } else {
            const float v = color::DecodeSrgb(levels[i]);
            std::memcpy(out.data() + 4 * i, &v, 4);
        }
    }
    return out;
}

void Compositor::DrawList(Surface& s, const std::vector<int32_t>& list) {
    EachBase(nodes, list, [&](int32_t b, size_t first, size_t end) {
        Node& base = nodes[static_cast<size_t>(b)];
        if (!base.visible) return;  // a hidden base hides the layers clipped to it
        std::vector<int32_t> clips;
        for (size_t i = first; i < end; ++i)
            if (nodes[static_cast<size_t>(list[i])].visible) clips.push_back(list[i]);
        if (clips.empty())
            DrawNode(s, base);
        else if (base.adjustment)
            DrawClippedToAdjustment(s, base, clips);
        else if (!base.blendClippedAsGroup)
            DrawClippedSeparately(s, base, clips);
        else
            DrawClipGroup(s, base, clips);
    });
}

void Compositor::DrawNode(Surface& s, Node& n) {
    if (n.group)
        DrawGroup(s, n);
    else if (n.adjustment)
        DrawAdjustment(s, n);
    else
        DrawLayer(s, n);
    s.blank = false;
}

void Compositor::UserMaskOver(const Node& n, const lvx::RECT& rect, uint8_t* out) {
    Reading(n, [&] {
        if (converter != nullptr)
            NativeMaskValuesOver(core, n, rect, out);
        else
            MaskValuesOver(core, n, rect, out);
    });
}

bool Compositor::MaskOver(const Node& n, const lvx::RECT& rect, std::vector<uint8_t>& values) {
    const bool vector = HasVectorMask(n);
    if (n.maskChannel == 0 && !vector) return false;
    values.assign(static_cast<size_t>(Area(rect)), 255);
    if (n.maskChannel != 0) UserMaskOver(n, rect, values.data());
    if (vector) MultiplyVectorMask(n, rect, values.data());
    return true;
}

void Compositor::DrawAdjustment(Surface& s, Node& n, Node* clipBase) {
    // Adjustments are drawn on 8-bit surfaces: RGB, and greyscale and CMYK where the constructor keeps them.
    lvx::RECT rect = Intersection(Extent(n), s.rect);
    if (clipBase != nullptr) rect = Intersection(rect, Extent(*clipBase));
    if (Empty(rect)) return;
    std::vector<uint8_t> mask, baseMask;
    bool masked = MaskOver(n, rect, mask);
    if (clipBase != nullptr && MaskOver(*clipBase, rect, baseMask)) {
        if (masked)
            composite::MulRow(mask.data(), baseMask.data(), mask.data(), Area(rect));
        else
            mask.swap(baseMask);
        masked = true;
    }
    ApplyAdjustment(s, n, rect, masked ? mask.data() : nullptr);
}

void Compositor::ApplyAdjustment(Surface& s, Node& n, const lvx::RECT& rect, const uint8_t* mask) {
    const int64_t w = Width(rect);
    const Blending b(n.mode, static_cast<uint8_t>(n.info->opacity), static_cast<uint8_t>(n.info->fillOpacity),
                     true);
    std::vector<uint8_t> adjusted(static_cast<size_t>(w * 4));
    if (converter == nullptr) {
        for (int64_t y = rect.top; y < rect.bottom; ++y) {
            uint8_t* row = s.At(rect.left, y);
            n.adjustment->Apply(row, adjusted.data(), w);
            composite::AdjustRow(row, adjusted.data(), mask != nullptr ? mask + (y - rect.top) * w : nullptr,
                                 w, b);
        }
        return;
    }
    // An 8-bit greyscale or CMYK surface: grey as a grey RGB pixel; cyan, magenta and yellow as one, and
    // black as a grey one, under tables that are the same for every channel.
    const int c = k.channels;
    std::vector<uint8_t> rgba(static_cast<size_t>(w * 4));
    for (int64_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = s.At(rect.left, y);
        for (int part = 0; part < (c == 4 ? 2 : 1); ++part) {
            for (int64_t x = 0; x < w; ++x) {
                const uint8_t* p = row + x * (c + 1);
                uint8_t* q = rgba.data() + 4 * x;
                for (int i = 0; i < 3; ++i)
                    q[i] = c == 1 ? p[0] : part == 0 ? p[i] : p[3];
                q[3] = p[c];
            }
            n.adjustment->Apply(rgba.data(), adjusted.data(), w);
            composite::AdjustRow(rgba.data(), adjusted.data(),
                                 mask != nullptr ? mask + (y - rect.top) * w : nullptr, w, b);
            for (int64_t x = 0; x < w; ++x) {
                uint8_t* p = row + x * (c + 1);
                const uint8_t* q = rgba.data() + 4 * x;
                if (c == 1)
                    p[0] = q[0];
                else if (part == 0)
                    std::memcpy(p, q, 3);
                else
                    p[3] = q[0];
            }
        }
    }
}

void Compositor::DrawClippedToAdjustment(Surface& s, Node& base, const std::vector<int32_t>& clips) {
    // Photoshop confines what is clipped to an adjustment layer to the layer's mask: adjustments apply
    // through both masks, other layers go onto the canvas with the mask on their shape.
    DrawAdjustment(s, base);
    for (int32_t c : clips) {
        Node& clip = nodes[static_cast<size_t>(c)];
        if (clip.adjustment) {
            DrawAdjustment(s, clip, &base);
            continue;
        }
        const lvx::RECT rect = Intersection(Intersection(Extent(clip), Extent(base)), s.rect);
        if (Empty(rect)) continue;
        const int64_t w = Width(rect);
        Surface content(rect, k.PixelBytes());
        Flatten(clip, content);
        std::vector<uint8_t> mask;
        if (MaskOver(base, rect, mask)) {
            mask = Samples(std::move(mask));
            for (int64_t y = rect.top; y < rect.bottom; ++y)
                k.scaleAlpha(content.At(rect.left, y), mask.data() + (y - rect.top) * w * k.sampleBytes, w);
        }
        const Blending b(clip.mode == blend::Mode::kPassThrough ? blend::Mode::kNormal : clip.mode,
                         static_cast<uint8_t>(clip.info->opacity),
                         static_cast<uint8_t>(clip.info->fillOpacity), clip.transparencyShapes);
        for (int64_t y = rect.top; y < rect.bottom; ++y)
            k.composite(s.At(rect.left, y), k.SurfaceRow(content.At(rect.left, y)), w, b);
    }
}

template <typename Each>
void Compositor::ReadLayer(const Node& n, const lvx::RECT& box, Each each) {
    Reading(n, [&] {
        if (converter != nullptr) {
            NativeSource source(core, n, box, k);
            for (int64_t y = box.top; y < box.bottom; ++y)
                each(y, source.Row(y));
            return;
        }
        LayerSource source(core, n, box);
        for (int64_t y = box.top; y < box.bottom; ++y) {
            const composite::SourceRow r = source.Row(y);
            each(y, composite::AnyRow{{r.red, r.green, r.blue, nullptr}, r.colorStep, r.shape, r.shapeStep});
        }
    });
}

namespace {

lvx::RECT Grown(const lvx::RECT& r, int64_t by) {
    const auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    return lvx::RECT{clamp(r.left - by), clamp(r.top - by), clamp(int64_t{r.right} + by),
                     clamp(int64_t{r.bottom} + by)};
}

bool WithEffects(const Compositor::Node& n) {
    return !n.group && n.effects != nullptr && !n.effects->effects.empty();
}

paint::Box BoxOf(const lvx::RECT& r) {
    return paint::Box{static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
                      static_cast<double>(r.bottom)};
}

}  // namespace

// Where a layer's pixels lie, all of them (also beyond the canvas): its stored rectangle, or the box of
// the content drawn from its description.
lvx::RECT Compositor::LayerBounds(const Node& n) const {
    if (n.description && n.description->drawn) return n.description->contentBox;
    return core.File().layers[static_cast<size_t>(n.info->record)].bounds;
}

paint::Box Compositor::AlignBox(const Node& n) const {
    if (n.description && n.description->shapeBox) return *n.description->shapeBox;
    return BoxOf(LayerBounds(n));
}

void Compositor::ReadShape(Node& n, fx::Plane& shape) {
    const lvx::RECT read = shape.rect;
    if (Empty(read)) return;
    Reading(n, [&] {
        LayerSource source(core, n, read);
        for (int64_t y = read.top; y < read.bottom; ++y)
            std::memcpy(shape.Row(y), source.Row(y).shape, static_cast<size_t>(Width(read)));
    });
}

void Compositor::DrawLayerWithEffects(Surface& s, Node& n, const uint8_t* clip) {
    const fx::LayerEffects& effects = *n.effects;
    // The whole layer, which may lie partly beyond the canvas: its shape there still casts shadows and
    // strokes onto it.
    const lvx::RECT bounds = LayerBounds(n);
    const lvx::RECT out = Intersection(Grown(bounds, effects.Reach()), s.rect);
    n.effectsDrawn = true;
    if (Empty(out)) return;
    const lvx::RECT box = Intersection(bounds, out);
    const Blending content(n.mode, 255, static_cast<uint8_t>(n.info->fillOpacity), n.transparencyShapes);
    const fx::Boxes boxes{AlignBox(n), BoxOf(canvasRect)};
    const fx::Target target{s.px, s.rect, s.stride, clip};
    const auto opacity = static_cast<uint8_t>(n.info->opacity);
    // The layer's own pixels onto the surface, row by row; each row also to row(y, source row).
    const auto drawContent = [&](const lvx::RECT& from, auto&& row) {
        if (Empty(from)) return;
        Reading(n, [&] {
            LayerSource source(core, n, from);
            for (int64_t y = from.top; y < from.bottom; ++y) {
                const composite::SourceRow r = source.Row(y);
                if (y >= box.top && y < box.bottom) {
                    const int64_t skip = box.left - from.left;
                    target.Row(box.left, y,
                               composite::SourceRow{r.red + skip, r.green + skip, r.blue + skip, 1,
                                                    r.shape + skip, 1},
                               Width(box), content);
                }
                row(y, r);
            }
        });
    };
    if (fx::RowWise(effects)) {
        // Overlays alone: drawn with each row of the layer, nothing kept.
        fx::Styled styled(target, out, effects, nullptr, box, opacity, boxes);
        drawContent(box, [&](int64_t y, const composite::SourceRow& r) {
            styled.OverlayRow(y, box.left, Width(box), r.shape);
            styled.FadeRow(y);
        });
        return;
    }
    // The shape where the effects read it: read first when something goes beneath the layer.
    const lvx::RECT read = Intersection(Grown(out, fx::ReadReach(effects)), bounds);
    fx::Plane shape(read);
    const auto keep = [&](int64_t y, const composite::SourceRow& r) {
        std::memcpy(shape.Row(y), r.shape, static_cast<size_t>(Width(read)));
    };
    fx::Styled styled(target, out, effects, &shape, box, opacity, boxes);
    const bool below = std::any_of(effects.effects.begin(), effects.effects.end(), [](const fx::Effect& e) {
        return e.kind == fx::Kind::kDropShadow || e.kind == fx::Kind::kOuterGlow ||
               (e.kind == fx::Kind::kStroke && e.position == fx::StrokePosition::kOutside);
    });
    if (below) {
        ReadShape(n, shape);
        styled.Below();
        styled.Behind();
        drawContent(box, [](int64_t, const composite::SourceRow&) {});
    } else {
        // One read: the rows the surface shows are drawn, all are kept.
        Reading(n, [&] {
            if (Empty(read)) return;
            LayerSource source(core, n, read);
            const int64_t skip = box.left - read.left;
            for (int64_t y = read.top; y < read.bottom; ++y) {
                const composite::SourceRow r = source.Row(y);
                keep(y, r);
                if (y >= box.top && y < box.bottom)
                    target.Row(box.left, y,
                               composite::SourceRow{r.red + skip, r.green + skip, r.blue + skip, 1,
                                                    r.shape + skip, 1},
                               Width(box), content);
            }
        });
    }
    styled.Above();
    styled.Fade();
}

void Compositor::DrawLayer(Surface& s, Node& n) {
    if (WithEffects(n)) return DrawLayerWithEffects(s, n);
    const lvx::RECT box = Intersection(n.box, s.rect);
    if (Empty(box)) return;
    Blending b(n.mode, static_cast<uint8_t>(n.info->opacity), static_cast<uint8_t>(n.info->fillOpacity),
               n.transparencyShapes);
    b.stream = CanvasBytes(s.rect, k.PixelBytes()) > kStreamBytes;
    const bool blank = &n == blankLayer;
    if (converter != nullptr) {
        // Other documents: no knockout or blend-if ranges here (the constructor reports them).
        ReadLayer(n, box, [&](int64_t y, const composite::AnyRow& row) {
            if (blank)
                k.blank(s.At(box.left, y), row, Width(box), b);
            else
                k.composite(s.At(box.left, y), row, Width(box), b);
        });
        return;
    }
    const int64_t w = Width(box);
    // Knockout: the layer goes onto the backdrop it knocks through to (its group's, or transparency) at
    // its fill, and that replaces the canvas by its shape at its opacity.
    const bool knock = n.knockout != 0;
    const Blending knocked(n.mode, 255, static_cast<uint8_t>(n.info->fillOpacity), n.transparencyShapes);
    std::vector<uint8_t> shape, through, share;
    if (n.blendIf) shape.resize(static_cast<size_t>(w));
    if (knock) {
        through.resize(static_cast<size_t>(w * 4));
        share.resize(static_cast<size_t>(w));
    }
    Reading(n, [&] {
        LayerSource source(core, n, box);
        for (int64_t y = box.top; y < box.bottom; ++y) {
            composite::SourceRow row = source.Row(y);
            uint8_t* dst = s.At(box.left, y);
            if (n.blendIf) {
                for (int64_t i = 0; i < w; ++i)
                    shape[static_cast<size_t>(i)] = row.shape[i * row.shapeStep];
                BlendIfRow(*n.blendIf, row, dst, w, shape.data());
                row.shape = shape.data();
                row.shapeStep = 1;
            }
            if (knock) {
                KnockoutBackdrop(box.left, y, w, through.data());
                composite::CompositeRow(through.data(), row, w, knocked);
                for (int64_t i = 0; i < w; ++i)
                    share[static_cast<size_t>(i)] =
                        static_cast<uint8_t>(blend::Mul(row.shape[i * row.shapeStep], n.info->opacity));
                composite::FadeRow(through.data(), dst, share.data(), 255, w);
                std::memcpy(dst, through.data(), static_cast<size_t>(w * 4));
            } else if (blank && !n.blendIf) {
                composite::BlankRow(dst, row, w, b);
            } else {
                composite::CompositeRow(dst, row, w, b);
            }
        }
    });
}

void Compositor::KnockoutBackdrop(int64_t x0, int64_t y, int64_t n, uint8_t* out) const {
    std::memset(out, 0, static_cast<size_t>(n * 4));
    if (knockBackdrop == nullptr) return;
    const lvx::RECT& r = knockBackdrop->rect;
    if (y < r.top || y >= r.bottom) return;
    const int64_t l = std::max<int64_t>(x0, r.left), e = std::min<int64_t>(x0 + n, r.right);
    if (l >= e) return;
    std::memcpy(out + (l - x0) * 4,
                knockBackdrop->px + (y - r.top) * knockBackdrop->stride + (l - r.left) * 4,
                static_cast<size_t>((e - l) * 4));
}

bool Compositor::KnocksOut(const std::vector<int32_t>& list) const {
    for (const int32_t i : list) {
        const Node& c = nodes[static_cast<size_t>(i)];
        if (c.visible && !c.group && c.knockout != 0) return true;
    }
    return false;
}

const Compositor::Node* Compositor::FirstLayer() const {
    const Node* first = nullptr;
    bool decided = false;
    EachBase(nodes, top, [&](int32_t b, size_t from, size_t end) {
        if (decided) return;
        const Node& base = nodes[static_cast<size_t>(b)];
        if (!base.visible) return;
        decided = true;
        for (size_t i = from; i < end; ++i)
            if (nodes[static_cast<size_t>(top[i])].visible) return;  // a clipping group
        const Blending blending(base.mode, 255, static_cast<uint8_t>(base.info->fillOpacity),
                                base.transparencyShapes);
        // It must not read the canvas: no knockout, no blend-if ranges, no effects.
        if (!base.group && !base.adjustment && !WithEffects(base) && !Empty(base.box) &&
            !blending.fillInside && base.knockout == 0 && !base.blendIf)
            first = &base;
    });
    return first;
}

bool Compositor::GroupFade(const Node& n, const lvx::RECT& rect, std::vector<uint8_t>& fade) {
    fade.clear();
    const bool vector = HasVectorMask(n);
    const bool artboard = n.description && n.description->artboard;
    if (n.maskChannel == 0 && !vector && !artboard) return n.info->opacity != 255;
    if (n.maskChannel == 0 && !vector) {
        // An artboard's content ends at its rectangle.
        const lvx::RECT inside = Intersection(n.description->artboard->rect, rect);
        fade.assign(static_cast<size_t>(Area(rect)), 0);
        for (int64_t y = inside.top; y < inside.bottom; ++y)
            std::memset(fade.data() + (y - rect.top) * Width(rect) + (inside.left - rect.left),
                        n.info->opacity, static_cast<size_t>(Width(inside)));
        fade = Samples(std::move(fade));
        return true;
    }
    fade.assign(static_cast<size_t>(Area(rect)), 255);
    if (n.maskChannel != 0) UserMaskOver(n, rect, fade.data());
    if (vector) MultiplyVectorMask(n, rect, fade.data());
    if (artboard) {
        const lvx::RECT inside = Intersection(n.description->artboard->rect, rect);
        for (int64_t y = rect.top; y < rect.bottom; ++y)
            for (int64_t x = rect.left; x < rect.right; ++x)
                if (y < inside.top || y >= inside.bottom || x < inside.left || x >= inside.right)
                    fade[static_cast<size_t>((y - rect.top) * Width(rect) + (x - rect.left))] = 0;
    }
    for (uint8_t& v : fade)
        v = static_cast<uint8_t>(blend::Mul(n.info->opacity, v));
    fade = Samples(std::move(fade));
    return true;
}

void Compositor::DrawArtboardBackground(Surface& s, const Node& g, const lvx::RECT& ext) {
    if (!g.description || !g.description->artboard || !g.description->artboard->background) return;
    const LayerDescription::Artboard& a = *g.description->artboard;
    const lvx::RECT r = Intersection(a.rect, ext);
    if (Empty(r)) return;
    const int64_t w = Width(r);
    if (!k.tuned) {
        // An RGB document of 16 or 32 bits: the colour taken to its depth (the constructor reports the
        // background of other modes, which is not drawn).
        if (k.channels != 3) return;
        std::vector<uint8_t> planes[3];
        for (int c = 0; c < 3; ++c)
            planes[c] = PaintSamples(std::vector<uint8_t>(static_cast<size_t>(w), a.color[c]), true);
        const std::vector<uint8_t> opaque = Samples(std::vector<uint8_t>(static_cast<size_t>(w), 255));
        const composite::AnyRow row{
            {planes[0].data(), planes[1].data(), planes[2].data(), nullptr}, 1, opaque.data(), 1};
        const Blending b(blend::Mode::kNormal, 255, 255, true);
        for (int64_t y = r.top; y < r.bottom; ++y)
            k.composite(s.At(r.left, y), row, w, b);
        return;
    }
    std::vector<uint8_t> red(static_cast<size_t>(w), a.color[0]), green(static_cast<size_t>(w), a.color[1]),
        blue(static_cast<size_t>(w), a.color[2]), opaque(static_cast<size_t>(w), 255);
    const Blending b(blend::Mode::kNormal, 255, 255, true);
    for (int64_t y = r.top; y < r.bottom; ++y)
        composite::CompositeRow(
            s.At(r.left, y), composite::SourceRow{red.data(), green.data(), blue.data(), 1, opaque.data(), 1},
            w, b);
}

bool Compositor::HasVectorMask(const Node& n) const {
    return n.description && n.description->vectorMask != LayerDescription::VectorMask::kNone;
}

void Compositor::MultiplyVectorMask(const Node& n, const lvx::RECT& rect, uint8_t* values) {
    std::vector<uint8_t> v(static_cast<size_t>(Area(rect)));
    Reading(n, [&] {
        if (converter != nullptr)
            NativeVectorValuesOver(core, n, rect, v.data());
        else
            VectorValuesOver(core, n, rect, v.data());
    });
    composite::MulRow(values, v.data(), values, static_cast<int64_t>(v.size()));
}

void Compositor::DrawChildren(Surface& s, Node& g, const lvx::RECT& ext) {
    // A pass-through group's layers knock out to the canvas as it was before the group.
    if (!KnocksOut(g.children)) {
        DrawList(s, g.children);
        return;
    }
    Surface backdrop(ext, k.PixelBytes());
    for (int64_t y = ext.top; y < ext.bottom; ++y)
        std::memcpy(backdrop.At(ext.left, y), s.At(ext.left, y),
                    static_cast<size_t>(Width(ext)) * k.PixelBytes());
    const Surface* outer = knockBackdrop;
    knockBackdrop = &backdrop;
    DrawList(s, g.children);
    knockBackdrop = outer;
}

void Compositor::DrawGroup(Surface& s, Node& g) {
    const lvx::RECT ext = Intersection(Extent(g), s.rect);
    if (Empty(ext)) return;
    if (Direct(g, s.blank)) {
        DrawChildren(s, g, ext);
        return;
    }
    const int64_t w = Width(ext);
    const auto pb = static_cast<size_t>(k.PixelBytes());
    std::vector<uint8_t> fade;
    const bool faded = GroupFade(g, ext, fade);
    const auto opacity = static_cast<uint8_t>(g.info->opacity);
    const auto fadeRow = [&](int64_t y) {
        return fade.empty() ? nullptr : fade.data() + (y - ext.top) * w * static_cast<int64_t>(k.sampleBytes);
    };
    if (g.mode == blend::Mode::kPassThrough) {
        // The children go straight onto the canvas; opacity and mask then fade the result back towards
        // the canvas as it was.
        // An artboard's content may draw beyond its rectangle first: the fade takes it all back there.
        lvx::RECT area = ext;
        if (g.description && g.description->artboard) {
            area = Intersection(Union(g.reach, ext), s.rect);
            GroupFade(g, area, fade);
        }
        const int64_t aw = Width(area);
        const int64_t sb = static_cast<int64_t>(k.sampleBytes);
        std::vector<uint8_t> before(CanvasBytes(area, pb));
        for (int64_t y = area.top; y < area.bottom; ++y)
            std::memcpy(before.data() + (y - area.top) * aw * static_cast<int64_t>(pb), s.At(area.left, y),
                        static_cast<size_t>(aw) * pb);
        DrawArtboardBackground(s, g, area);
        DrawChildren(s, g, ext);
        for (int64_t y = area.top; y < area.bottom; ++y)
            k.fade(s.At(area.left, y), before.data() + (y - area.top) * aw * static_cast<int64_t>(pb),
                   fade.empty() ? nullptr : fade.data() + (y - area.top) * aw * sb, opacity, aw);
        return;
    }
    // Isolated: the children are flattened on their own, the result goes onto the canvas in the group's
    // mode at full strength, and opacity and mask fade that (measured: not opacity as alpha).
    const Blending b(g.mode, 255, static_cast<uint8_t>(g.info->fillOpacity), true);
    Surface content(ext, pb);
    DrawArtboardBackground(content, g, ext);
    const Surface* outer = knockBackdrop;
    knockBackdrop = nullptr;  // the group's content knocks out to transparency
    DrawList(content, g.children);
    knockBackdrop = outer;
    std::vector<uint8_t> before(faded ? static_cast<size_t>(w) * pb : 0);
    for (int64_t y = ext.top; y < ext.bottom; ++y) {
        uint8_t* dst = s.At(ext.left, y);
        if (faded) std::memcpy(before.data(), dst, static_cast<size_t>(w) * pb);
        k.composite(dst, k.SurfaceRow(content.At(ext.left, y)), w, b);
        if (faded) k.fade(dst, before.data(), fadeRow(y), opacity, w);
    }
}

void Compositor::Flatten(Node& n, Surface& out) {
    const int64_t sb = static_cast<int64_t>(k.sampleBytes);
    if (n.group) {
        DrawArtboardBackground(out, n, out.rect);
        DrawList(out, n.children);
        const bool artboard = n.description && n.description->artboard;
        if (n.maskChannel == 0 && !HasVectorMask(n) && !artboard) return;
        std::vector<uint8_t> m(static_cast<size_t>(Area(out.rect)), 255);
        if (n.maskChannel != 0) UserMaskOver(n, out.rect, m.data());
        if (HasVectorMask(n)) MultiplyVectorMask(n, out.rect, m.data());
        const int64_t w = Width(out.rect);
        if (artboard) {
            const lvx::RECT inside = Intersection(n.description->artboard->rect, out.rect);
            for (int64_t y = out.rect.top; y < out.rect.bottom; ++y)
                for (int64_t x = out.rect.left; x < out.rect.right; ++x)
                    if (y < inside.top || y >= inside.bottom || x < inside.left || x >= inside.right)
                        m[static_cast<size_t>((y - out.rect.top) * w + (x - out.rect.left))] = 0;
        }
        m = Samples(std::move(m));
        for (int64_t y = out.rect.top; y < out.rect.bottom; ++y)
            k.scaleAlpha(out.At(out.rect.left, y), m.data() + (y - out.rect.top) * w * sb, w);
        return;
    }
    const lvx::RECT box = Intersection(n.box, out.rect);
    if (Empty(box)) return;
    const int channels = k.channels;
    ReadLayer(n, box, [&](int64_t y, const composite::AnyRow& row) {
        uint8_t* p = out.At(box.left, y);
        if (k.tuned) {
            const auto* r = static_cast<const uint8_t*>(row.color[0]);
            const auto* g = static_cast<const uint8_t*>(row.color[1]);
            const auto* bl = static_cast<const uint8_t*>(row.color[2]);
            const auto* a = static_cast<const uint8_t*>(row.shape);
            for (int64_t x = 0; x < Width(box); ++x, p += 4) {
                p[0] = r[x * row.colorStep];
                p[1] = g[x * row.colorStep];
                p[2] = bl[x * row.colorStep];
                p[3] = a[x * row.shapeStep];
            }
            return;
        }
        const auto sample = [&](const void* from, ptrdiff_t step, int64_t x) {
            return static_cast<const uint8_t*>(from) + x * step * sb;
        };
        for (int64_t x = 0; x < Width(box); ++x) {
            for (int c = 0; c < channels; ++c, p += sb)
                std::memcpy(p, sample(row.color[c], row.colorStep, x), static_cast<size_t>(sb));
            std::memcpy(p, sample(row.shape, row.shapeStep, x), static_cast<size_t>(sb));
            p += sb;
        }
    });
}

void Compositor::DrawClipGroup(Surface& s, Node& base, const std::vector<int32_t>& clips) {
    // The base and the layers clipped to it are flattened in a buffer of their own, the clipped layers
    // confined to the base's shape; the buffer then goes onto the canvas with the base's mode and
    // opacity. The base's fill weakens only its own pixels.
    const lvx::RECT ext = Intersection(Extent(base), s.rect);
    if (Empty(ext)) return;
    const int64_t w = Width(ext);
    const auto sb = static_cast<int64_t>(k.sampleBytes);
    // A base with effects: its shadows and glows go beneath the group (faded by its opacity, as the
    // group is), its overlays, inner effects and strokes over the group's content, the layers clipped to
    // it included (measured on pt18 stroke-composite: a base's gradient overlay covers its clipped layers).
    std::optional<fx::Plane> baseShape;
    lvx::RECT baseBounds{}, baseOut{};
    fx::Boxes boxes{};
    if (WithEffects(base)) {
        const fx::LayerEffects& effects = *base.effects;
        baseBounds = LayerBounds(base);
        baseOut = Intersection(Grown(baseBounds, effects.Reach()), s.rect);
        baseShape.emplace(Intersection(Grown(baseOut, fx::ReadReach(effects)), baseBounds));
        ReadShape(base, *baseShape);
        boxes = fx::Boxes{AlignBox(base), BoxOf(canvasRect)};
        fx::Styled beneath(fx::Target{s.px, s.rect, s.stride}, baseOut, effects, &*baseShape,
                           Intersection(baseBounds, baseOut), static_cast<uint8_t>(base.info->opacity),
                           boxes);
        beneath.Below();
        beneath.Fade();
        base.effectsDrawn = true;
    }
    Surface buffer(ext, k.PixelBytes());
    Flatten(base, buffer);
    std::vector<uint8_t> shape(CanvasBytes(ext, static_cast<size_t>(sb)));
    for (int64_t y = ext.top; y < ext.bottom; ++y)
        k.alphaOf(buffer.At(ext.left, y), shape.data() + (y - ext.top) * w * sb, w);
    const int32_t fill = base.group ? 255 : base.info->fillOpacity;
    if (fill != 255) {
        const std::vector<uint8_t> level =
            Samples(std::vector<uint8_t>(static_cast<size_t>(w), static_cast<uint8_t>(fill)));
        for (int64_t y = ext.top; y < ext.bottom; ++y)
            k.scaleAlpha(buffer.At(ext.left, y), level.data(), w);
    }
    const auto shapeRow = [&](int64_t x, int64_t y) {
        return shape.data() + ((y - ext.top) * w + (x - ext.left)) * sb;
    };
    for (int32_t c : clips) {
        Node& clip = nodes[static_cast<size_t>(c)];
        if (clip.adjustment) {
            // Inside the buffer, so confined to the base's extent; it changes colour, never coverage.
            DrawAdjustment(buffer, clip);
            continue;
        }
        if (WithEffects(clip)) {
            DrawLayerWithEffects(buffer, clip, shape.data());
            continue;
        }
        const Blending b(clip.mode, static_cast<uint8_t>(clip.info->opacity),
                         static_cast<uint8_t>(clip.info->fillOpacity), clip.transparencyShapes);
        if (clip.group) {
            const lvx::RECT region = Intersection(Extent(clip), ext);
            if (Empty(region)) continue;
            Surface content(region, k.PixelBytes());
            Flatten(clip, content);
            for (int64_t y = region.top; y < region.bottom; ++y)
                k.clip(buffer.At(region.left, y), shapeRow(region.left, y),
                       k.SurfaceRow(content.At(region.left, y)), Width(region), b);
            continue;
        }
        const lvx::RECT box = Intersection(clip.box, ext);
        if (Empty(box)) continue;
        ReadLayer(clip, box, [&](int64_t y, const composite::AnyRow& row) {
            k.clip(buffer.At(box.left, y), shapeRow(box.left, y), row, Width(box), b);
        });
    }
    if (baseShape) {
        fx::Styled above(fx::Target{buffer.px, buffer.rect, buffer.stride}, Intersection(baseOut, ext),
                         *base.effects, &*baseShape, Intersection(baseBounds, ext), 255, boxes);
        above.Above(false);
    }
    const blend::Mode mode =
        base.group && base.mode == blend::Mode::kPassThrough ? blend::Mode::kNormal : base.mode;
    const Blending b(mode, static_cast<uint8_t>(base.info->opacity), 255, true);
    for (int64_t y = ext.top; y < ext.bottom; ++y)
        k.composite(s.At(ext.left, y), k.SurfaceRow(buffer.At(ext.left, y)), w, b);
    s.blank = false;
}

void Compositor::DrawClippedSeparately(Surface& s, Node& base, const std::vector<int32_t>& clips) {
    // "Blend clipped layers as group" off: the base goes onto the canvas on its own, and each layer
    // clipped to it blends in its own mode with everything beneath, confined to the base's shape at the
    // base's opacity (the base's fill weakens only the base's own pixels).
    DrawNode(s, base);
    const lvx::RECT ext = Intersection(Extent(base), s.rect);
    if (Empty(ext)) return;
    const int64_t w = Width(ext);
    const auto sb = static_cast<int64_t>(k.sampleBytes);
    Surface buffer(ext, k.PixelBytes());
    Flatten(base, buffer);
    std::vector<uint8_t> shape(CanvasBytes(ext, static_cast<size_t>(sb)));
    for (int64_t y = ext.top; y < ext.bottom; ++y)
        k.alphaOf(buffer.At(ext.left, y), shape.data() + (y - ext.top) * w * sb, w);
    k.scaleByOpacity(shape.data(), static_cast<uint8_t>(base.info->opacity), Area(ext));
    const auto shapeAt = [&](int64_t x, int64_t y) {
        return shape.data() + ((y - ext.top) * w + (x - ext.left)) * sb;
    };
    for (int32_t c : clips) {
        Node& clip = nodes[static_cast<size_t>(c)];
        const lvx::RECT region = Intersection(Extent(clip), ext);
        if (Empty(region)) continue;
        const int64_t rw = Width(region);
        if (clip.adjustment) {
            // Through the base's shape: the adjustment's own mask times it (adjustments are drawn on
            // 8-bit surfaces only, whose shapes are 8-bit levels).
            std::vector<uint8_t> mask(static_cast<size_t>(Area(region)), 255);
            std::vector<uint8_t> own;
            if (MaskOver(clip, region, own)) mask.swap(own);
            for (int64_t y = region.top; y < region.bottom; ++y)
                composite::MulRow(mask.data() + (y - region.top) * rw, shapeAt(region.left, y),
                                  mask.data() + (y - region.top) * rw, rw);
            ApplyAdjustment(s, clip, region, mask.data());
            continue;
        }
        Surface content(region, k.PixelBytes());
        Flatten(clip, content);
        for (int64_t y = region.top; y < region.bottom; ++y)
            k.scaleAlpha(content.At(region.left, y), shapeAt(region.left, y), rw);
        const Blending b(clip.mode == blend::Mode::kPassThrough ? blend::Mode::kNormal : clip.mode,
                         static_cast<uint8_t>(clip.info->opacity),
                         static_cast<uint8_t>(clip.info->fillOpacity), clip.transparencyShapes);
        for (int64_t y = region.top; y < region.bottom; ++y)
            k.composite(s.At(region.left, y), k.SurfaceRow(content.At(region.left, y)), rw, b);
    }
}

const lvx::RECT& Compositor::Extent(Node& n) {
    if (n.extentKnown) return n.extent;
    lvx::RECT e{};
    if (n.adjustment) {
        // The canvas, or the mask's rectangle where the mask hides everything beyond it.
        e = canvasRect;
        if (n.maskChannel != 0 && n.maskDefault == 0 && n.feather == 0 && n.density == 255)
            e = Intersection(e, n.maskRect);
    } else if (!n.group && WithEffects(n)) {
        const lvx::RECT bounds = LayerBounds(n);
        e = Intersection(Grown(bounds, n.effects->Reach()), canvasRect);
    } else if (!n.group) {
        e = n.box;
    } else {
        // A clipping group reaches no further than its base. An adjustment changes only what lies
        // beneath it: in an isolated group that is within the group's other layers, in a pass-through
        // group the canvas it reaches.
        const bool through = n.mode == blend::Mode::kPassThrough;
        EachBase(nodes, n.children, [&](int32_t b, size_t, size_t) {
            Node& base = nodes[static_cast<size_t>(b)];
            if (base.visible && (through || !base.adjustment)) e = Union(e, Extent(base));
        });
        // An artboard shows its background over its rectangle and nothing beyond it (its content still
        // draws beyond it first, in a pass-through group, and is faded back there).
        n.reach = e;
        if (n.description && n.description->artboard) {
            const LayerDescription::Artboard& a = *n.description->artboard;
            e = Intersection(a.background ? Union(e, a.rect) : e, a.rect);
        }
    }
    n.extent = e;
    n.extentKnown = true;
    return n.extent;
}

void Compositor::Count(const Node& n, LamivexCompositeReport& report) {
    if (!n.group) ++report.layersDrawn;
    if (n.description)
        for (const std::string& note : n.description->notes)
            notes.push_back(describe(n.info->record) + ": " + note);
    const uint32_t a = n.approximations;
    // Effects count when some are on and not all of them were drawn.
    const bool effectsShort = (a & kEffects) != 0 && !(n.effectsDrawn && n.effects->notes.empty());
    report.effects += effectsShort;
    if (effectsShort) {
        if (!n.effectsDrawn && !n.effects->effects.empty())
            notes.push_back(describe(n.info->record) + ": the effects of a " + (n.group ? "group" : "layer") +
                            " here are not drawn");
        for (const std::string& what : n.effects->notes)
            notes.push_back(describe(n.info->record) + ": " + what);
    }
    if ((a & kAdjustment) != 0) notes.push_back(describe(n.info->record) + ": " + n.adjustmentNote);
    for (const std::string& note : n.notes)
        notes.push_back(describe(n.info->record) + ": " + note);
    report.adjustments += (a & kAdjustment) != 0;
    report.fills += (a & kFill) != 0;
    report.texts += (a & kText) != 0;
    report.shapes += (a & kShape) != 0;
    report.smartObjects += (a & kSmartObject) != 0;
    report.vectorMasks += (a & kVectorMask) != 0;
    report.maskParameters += (a & kMaskParameters) != 0;
    report.dissolves += (a & kDissolve) != 0;
    report.blendIf += (a & kBlendIf) != 0;
    report.knockouts += (a & kKnockout) != 0;
}

void Compositor::Report(const std::vector<int32_t>& list, LamivexCompositeReport& report) {
    EachBase(nodes, list, [&](int32_t b, size_t first, size_t end) {
        const Node& base = nodes[static_cast<size_t>(b)];
        if (!base.visible) return;
        for (size_t k = first - 1; k < end; ++k) {
            const Node& n = nodes[static_cast<size_t>(list[k])];
            if (!n.visible) continue;
            Count(n, report);
            if (n.group) Report(n.children, report);
        }
    });
}
