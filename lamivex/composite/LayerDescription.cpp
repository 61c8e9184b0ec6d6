#include "composite/LayerDescription.h"

#include <algorithm>
#include <cmath>

#include "decode/PixelMath.h"
#include "format/Descriptor.h"
#include "lamivexdoc.h"
#include "vector/PathCoverage.h"

namespace {

bool Covers(const lvx::RECT& outer, const lvx::RECT& inner) {
    if (Width(inner) <= 0 || Height(inner) <= 0) return true;
    return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right &&
           outer.bottom >= inner.bottom;
}

lvx::RECT Clip(const lvx::RECT& r, const lvx::RECT& canvas) {
    lvx::RECT out{};
    if (!lvx::IntersectRect(&out, &r, &canvas)) return lvx::RECT{};
    return out;
}

lvx::RECT ToRect(const raster::PixelBox& b) {
    const auto c = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    return lvx::RECT{c(b.left), c(b.top), c(b.right), c(b.bottom)};
}

// The fill settings of a content layer: the block's key and its descriptor. A shape with a vector
// stroke keeps its fill in "vscg" (the fill's key, then the descriptor); its stroke settings say
// whether the fill is shown at all.
struct FillSettings {
    std::string key;
    psd::Descriptor descriptor;
};

std::optional<FillSettings> FillOf(const LayerRecord& record, std::vector<std::string>& notes) {
    for (const char* key : {"SoCo", "GdFl", "PtFl"}) {
        if (const InfoBlock* b = record.Block(key)) {
            FillSettings f{key, psd::Descriptor::ParseVersioned(b->data, 0)};
            if (!f.descriptor.Ok())
                notes.push_back(std::string("a fill whose settings cannot be read (") +
                                f.descriptor.Failure() + ")");
            return f;
        }
    }
    const InfoBlock* content = record.Block("vscg");
    if (content == nullptr || content->data.Size() < 4) return std::nullopt;
    FillSettings f{std::string(reinterpret_cast<const char*>(content->data.Data()), 4),
                   psd::Descriptor::ParseVersioned(content->data, 4)};
    if (!f.descriptor.Ok())
        notes.push_back("a shape's fill whose settings cannot be read (" + f.descriptor.Failure() + ")");
    return f;
}

bool FillEnabled(const LayerRecord& record) {
    const InfoBlock* stroke = record.Block("vstk");
    if (stroke == nullptr) return true;
    const psd::Descriptor d = psd::Descriptor::ParseVersioned(stroke->data, 0);
    return d.Root().Bool("fillEnabled", true);
}

// Artboard data: its rectangle (fractional numbers, rounded to whole pixels) and background type: 1
// white (Photoshop's default), 2 black, 3 transparent, 4 the colour stored under "Clr ".
void ReadArtboard(const LayerRecord& record, LayerDescription& d) {
    const InfoBlock* block = nullptr;
    for (const char* key : {"artb", "artd", "abdd"})
        if (const InfoBlock* b = record.Block(key)) block = b;
    if (block == nullptr) return;
    const psd::Descriptor desc = psd::Descriptor::ParseVersioned(block->data, 0);
    const psd::DescRef rect = desc.Root().Get("artboardRect");
    if (!desc.Ok() || !rect) {
        d.notes.push_back("an artboard whose settings cannot be read" +
                          (desc.Ok() ? std::string() : " (" + desc.Failure() + ")") + ", drawn as a group");
        return;
    }
    const auto edge = [&](const char* key) {
        return static_cast<int32_t>(std::lround(std::clamp(rect.Number(key, 0), -1e9, 1e9)));
    };
    LayerDescription::Artboard a;
    a.rect = lvx::RECT{edge("Left"), edge("Top "), edge("Rght"), edge("Btom")};
    switch (static_cast<int>(desc.Root().Number("artboardBackgroundType", 1))) {
        case 2:
            a.color[0] = a.color[1] = a.color[2] = 0;
            break;
        case 3:
            a.background = false;
            break;
        case 4:
            if (const std::optional<paint::Rgb> c = paint::ColorIn(desc.Root())) {
                a.color[0] = static_cast<uint8_t>(std::lround(c->r));
                a.color[1] = static_cast<uint8_t>(std::lround(c->g));
                a.color[2] = static_cast<uint8_t>(std::lround(c->b));
            }
            break;
        default:
            break;
    }
    d.artboard = a;
}

}  // namespace

std::shared_ptr<LayerDescription> DescribeLayer(const LayerRecord& record, int32_t kind, uint32_t width,
                                                uint32_t height, uint8_t vectorDensity, double vectorFeather,
                                                const paint::Patterns& patterns) {
    auto d = std::make_shared<LayerDescription>();
    const lvx::RECT canvas{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
    d->vectorDensity = vectorDensity;
    d->vectorFeather = vectorFeather;

    const InfoBlock* maskBlock = record.Block("vmsk");
    if (maskBlock == nullptr) maskBlock = record.Block("vsms");
    if (maskBlock != nullptr) {
        psd::VectorPath path = psd::ReadVectorMask(maskBlock->data, width, height);
        if (!path.failure.empty()) {
            d->notes.push_back("a vector mask with " + path.failure);
            d->vectorApproximate = true;
        }
        if (!path.disabled) d->path = std::move(path);
    }
    // Photoshop's own drawing of the vector mask: the user mask plane, flagged as rendered. With a user
    // mask of its own beside it (the real user mask, -3) that plane is the product of both masks
    // (measured: mask-density-layervectormask.psd), which the densities cannot be applied to: the path
    // is drawn instead.
    const bool plane = d->path && record.maskData.Size() >= 18 && (record.mask.flags & 0x08) != 0 &&
                       record.HasChannel(-2) && !(record.maskData.Size() >= 36 && record.HasChannel(-3));

    if (plane) {
        d->planeRect = record.mask.rect;
        d->planeDefault = record.mask.defaultColor;
    }

    if (kind == LAMIVEX_KIND_GROUP) ReadArtboard(record, *d);

    std::optional<FillSettings> fill;
    std::vector<std::string> fillNotes;  // they matter only where the fill is drawn from its settings
    if (kind == LAMIVEX_KIND_FILL || kind == LAMIVEX_KIND_SHAPE) fill = FillOf(record, fillNotes);
    if (!fill) {
        // Any other layer: the vector mask acts on its stored pixels.
        if (d->path)
            d->vectorMask =
                plane ? LayerDescription::VectorMask::kPlane : LayerDescription::VectorMask::kPath;
        return d;
    }

    // A fill shows its paint everywhere, within its path when it has one (beyond it too, where the
    // vector mask's density lets it through).
    lvx::RECT shows = canvas;
    raster::Bounds bounds{0, 0, static_cast<double>(width), static_cast<double>(height)};
    if (d->path && !d->path->inverted && !d->path->startsFull && vectorDensity == 255) {
        shows = Clip(ToRect(raster::PathBox(*d->path)), canvas);
        if (!raster::PathBounds(*d->path, bounds)) bounds = raster::Bounds{};
    } else if (d->path) {
        raster::PathBounds(*d->path, bounds);
    }
    if (d->path && !d->path->inverted && !d->path->startsFull && bounds.right > bounds.left &&
        bounds.bottom > bounds.top)
        d->shapeBox = paint::Box{bounds.left, bounds.top, bounds.right, bounds.bottom};
    const bool stored = record.HasChannel(0) && record.HasChannel(1) && record.HasChannel(2) &&
                        Width(record.bounds) > 0 && Height(record.bounds) > 0;
    if (stored && Covers(record.bounds, shows)) return d;  // Photoshop's own drawing holds it all

    d->drawn = true;
    d->contentBox = shows;
    if (!fillNotes.empty()) {
        d->notes.insert(d->notes.end(), fillNotes.begin(), fillNotes.end());
        d->fillApproximate = true;
    }
    if (d->path)
        d->vectorMask = plane ? LayerDescription::VectorMask::kPlane : LayerDescription::VectorMask::kPath;
    if (!FillEnabled(record)) return d;  // a stroke alone: nothing to fill
    const paint::Box layerBox{bounds.left, bounds.top, bounds.right, bounds.bottom};
    const paint::Box canvasBox{0, 0, static_cast<double>(width), static_cast<double>(height)};
    paint::DescribedPaint p;
    if (fill->key == "SoCo") {
        p = paint::SolidFill(fill->descriptor.Root());
    } else if (fill->key == "GdFl") {
        p = paint::GradientFill(fill->descriptor.Root(), layerBox, canvasBox);
    } else {
        p = paint::PatternFill(fill->descriptor.Root(), layerBox, patterns);
    }
    d->fill = std::move(p.paint);
    if (!p.note.empty()) {
        d->notes.push_back(p.note);
        d->fillApproximate = true;
    }
    return d;
}
