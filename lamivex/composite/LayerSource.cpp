/*
 * Builds the rows the compositor reads for one layer over a box, and works out a layer's or
 * group's user-mask and vector-mask values over any rectangle. PlanOf plans the layer's planes
 * once and turns any plane that cannot be read into a CoreError. The constructor then either opens
 * row readers (PlaneRows) for the colour lanes, the vector plane and the mask, or takes the
 * description's paint instead. It works out whole-box buffers only for a feathered alpha, vector
 * mask or mask. Row multiplies alpha, vector mask and user mask into one shape row. Rows must be
 * asked for from the top down, because the readers and fill callbacks are used that way.
 */
#include "composite/LayerSource.h"

#include <algorithm>
#include <cstring>

#include "composite/BlendModes.h"
#include "composite/Feather.h"
#include "composite/LayerDescription.h"
#include "decode/PixelMath.h"
#include "file/CoreError.h"
#include "lamivex.h"

namespace {

// Raised both when planning stops at a cut-short plane and when a mask plane for channel -3 cannot
// be planned as skipped.
[[noreturn]] void PastTheFile() {
    throw CoreError{LAMIVEX_OUT_OF_FILE, "the channel data runs past the end of the file"};
}

// The planes of a layer that the composite reads, copied out of the document's plan store.
struct Planes {
    std::array<std::optional<PlanePlan>, 4> lanes;  // red, green, blue, alpha: the last of each id
    std::optional<PlanePlan> mask;                  // the acting user mask plane
    std::optional<PlanePlan> vector;                // the vector mask as Photoshop rendered it
};

// True only when the node has a description whose vector mask is the stored rendered plane;
// otherwise the -2 plane is not taken as the vector mask.
bool VectorPlane(const Compositor::Node& n) {
    return n.description && n.description->vectorMask == LayerDescription::VectorMask::kPlane;
}

// A failing plan as a whole, or fewer planes planned than the layer has channels, ends here in a
// CoreError before any slot is filled.
Planes PlanOf(const ImageDecoder& core, const Compositor::Node& n) {
    const ImagePlan plan = core.PlanLayer(n.info->record);
    if (plan.failure != 0) PastTheFile();
    // Planning stops at the first plane that cannot be read: a plane the file cuts short (303), or
    // run-length rows that run past it, which decoding reports as corrupt.
    if (plan.count < plan.channels || (plan.count > 0 && plan.planes[plan.count - 1].failure != 0)) {
        // The last planned plane read fine, yet planning stopped short: the stop came from
        // run-length rows and is reported as corrupt rather than as past the file.
        if (plan.count > 0 && plan.planes[plan.count - 1].failure == 0)
            throw CoreError{LAMIVEX_CORRUPT_RLE};
        PastTheFile();
    }
    Planes planes;
    // One pass sorts planes into slots; a later plane with the same lane or id replaces an earlier
    // one, and one plane may fill both a lane and the mask.
    for (size_t k = 0; k < plan.count; ++k) {
        const PlanePlan& p = plan.planes[k];
        if (p.role == PlaneRole::kLane) planes.lanes[p.lane] = p;
        if (n.maskChannel != 0 && p.id == n.maskChannel) planes.mask = p;
        if (p.id == -2 && VectorPlane(n)) planes.vector = p;
    }
    // For mask channel -3 the chosen mask plane must also be accepted by core.PlanSkippedPlane
    // over n.maskRect; when it is refused, the layer is treated as running past the file.
    if (planes.mask && n.maskChannel == -3 && !core.PlanSkippedPlane(*planes.mask, n.maskRect)) PastTheFile();
    return planes;
}

// Each entry is 255 minus blend::Mul of (255 - v) and density, so a lower density lifts masked-out
// values toward 255; the table is indexed by the raw value.
std::array<uint8_t, 256> DensityTable(uint8_t density) {
    std::array<uint8_t, 256> t{};
    for (int32_t v = 0; v < 256; ++v)
        t[static_cast<size_t>(v)] = static_cast<uint8_t>(255 - blend::Mul(255 - v, density));
    return t;
}

// Blurs a source that is outside everywhere but inside its rectangle `inside` into out over rect:
// fill(y, x0, x1, row) writes document row y's values over columns x0 .. x1 of `inside`, rows from the
// top down. Only the part of `inside` within a radius of rect is read.
template <typename Fill>
void Feathered(double sigma, const lvx::RECT& inside, uint8_t outside, const lvx::RECT& rect, uint8_t* out,
               Fill fill) {
    // reach is rect grown by the feather radius and clipped to inside, so only source that can
    // affect rect is filled; e.g. rect.left 10 and radius 3 give reach.left 7 when inside.left is
    // 0, but 9 when inside.left is 9.
    const Feather feather(sigma);
    const int64_t r = feather.Radius();
    lvx::RECT reach{static_cast<int32_t>(std::max<int64_t>(rect.left - r, inside.left)),
                    static_cast<int32_t>(std::max<int64_t>(rect.top - r, inside.top)),
                    static_cast<int32_t>(std::min<int64_t>(rect.right + r, inside.right)),
                    static_cast<int32_t>(std::min<int64_t>(rect.bottom + r, inside.bottom))};
    // An empty or inverted reach becomes the empty rectangle, so the buffer is empty and fill is
    // never called.
    if (Width(reach) <= 0 || Height(reach) <= 0) reach = lvx::RECT{};
    const int64_t w = Width(reach);
    std::vector<uint8_t> values(static_cast<size_t>(w * Height(reach)));
    for (int64_t y = reach.top; y < reach.bottom; ++y)
        fill(y, reach.left, reach.right, values.data() + (y - reach.top) * w);
    // Blur gets the filled reach and uses the outside value for everything beyond it.
    feather.Blur(values.data(), reach, outside, rect, out);
}

// The mask plane's values over columns x0 .. x1 of document row y into row: the default colour, and
// the plane where it lies. Rows are asked for from the top down.
void MaskSourceRow(PlaneRows* plane, uint8_t defaultColor, int64_t y, int64_t x0, int64_t x1, uint8_t* row) {
    // Example: x0 0, x1 10, plane columns 4..8: the row holds the default at 0..3 and 8..9, and
    // the plane's values at 4..7, read from offset 0 of the plane's row.
    std::memset(row, defaultColor, static_cast<size_t>(x1 - x0));
    if (plane == nullptr) return;
    const lvx::RECT& mr = plane->Rect();
    if (y < mr.top || y >= mr.bottom) return;
    const int64_t l = std::max<int64_t>(x0, mr.left), r = std::min<int64_t>(x1, mr.right);
    if (l >= r) return;
    // Row(y) is only asked for rows inside the plane's rectangle, in rising order when callers go
    // top down.
    const uint8_t* values = plane->Row(y);
    std::memcpy(row + (l - x0), values + (l - mr.left), static_cast<size_t>(r - l));
}

void MaskValues(const ImageDecoder& core, const Compositor::Node& n, const std::optional<PlanePlan>& plan,
                const lvx::RECT& rect, uint8_t* out) {
    std::optional<PlaneRows> plane;
    // Without a mask plane, p stays null and every value is the default colour.
    if (plan) plane.emplace(*plan, core);
    PlaneRows* p = plane ? &*plane : nullptr;
    const auto fill = [&](int64_t y, int64_t x0, int64_t x1, uint8_t* row) {
        MaskSourceRow(p, n.maskDefault, y, x0, x1, row);
    };
    const int64_t w = Width(rect);
    // With a feather, the plane's rectangle is the inside of the blur (empty when there is no
    // plane, so the whole source is the default); without one, rows are copied straight over rect.
    if (n.feather > 0) {
        Feathered(n.feather, plane ? plane->Rect() : lvx::RECT{}, n.maskDefault, rect, out, fill);
    } else {
        for (int64_t y = rect.top; y < rect.bottom; ++y)
            fill(y, rect.left, rect.right, out + (y - rect.top) * w);
    }
    // Density is applied after the feather, so it weakens the blurred values too.
    if (n.density != 255) {
        const auto t = DensityTable(n.density);
        for (int64_t i = 0; i < w * Height(rect); ++i)
            out[i] = t[out[i]];
    }
}

// The vector mask's values over rect into out: the rendered plane (its default colour outside its
// rectangle) or the path's coverage, feathered, then the vector density.
void VectorValues(const ImageDecoder& core, const Compositor::Node& n, const std::optional<PlanePlan>& plan,
                  const lvx::RECT& rect, uint8_t* out) {
    const LayerDescription& d = *n.description;
    const int64_t w = Width(rect);
    if (d.vectorMask == LayerDescription::VectorMask::kPlane) {
        std::optional<PlaneRows> plane;
        if (plan) plane.emplace(*plan, core);
        PlaneRows* p = plane ? &*plane : nullptr;
        const auto fill = [&](int64_t y, int64_t x0, int64_t x1, uint8_t* row) {
            MaskSourceRow(p, d.planeDefault, y, x0, x1, row);
        };
        if (d.vectorFeather > 0) {
            Feathered(d.vectorFeather, plane ? plane->Rect() : lvx::RECT{}, d.planeDefault, rect, out, fill);
        } else {
            for (int64_t y = rect.top; y < rect.bottom; ++y)
                fill(y, rect.left, rect.right, out + (y - rect.top) * w);
        }
    } else {
        // The path is drawn over the part of the canvas the feather reaches, whose edges it covers.
        const int64_t r = d.vectorFeather > 0 ? Feather(d.vectorFeather).Radius() : 0;
        const lvx::RECT reach{static_cast<int32_t>(rect.left - r), static_cast<int32_t>(rect.top - r),
                              static_cast<int32_t>(rect.right + r), static_cast<int32_t>(rect.bottom + r)};
        raster::PathCoverage coverage(*d.path,
                                      raster::Window{reach.left, reach.top, reach.right, reach.bottom});
        // A path coverage that reports a failure gives 0 everywhere and returns before density, so
        // the result stays 0.
        if (!coverage.Failure().empty()) {
            std::memset(out, 0, static_cast<size_t>(w * Height(rect)));
            return;
        }
        const auto fill = [&](int64_t y, int64_t x0, int64_t x1, uint8_t* row) {
            // Coverage rows span all of reach; the x0..x1 slice is copied out, with a fresh row
            // allocated on each call.
            std::vector<uint8_t> full(static_cast<size_t>(Width(reach)));
            coverage.Row(y, full.data());
            std::memcpy(row, full.data() + (x0 - reach.left), static_cast<size_t>(x1 - x0));
        };
        if (r > 0) {
            // The outside value 0 means that beyond reach the path counts as uncovered.
            Feathered(d.vectorFeather, reach, 0, rect, out, fill);
        } else {
            for (int64_t y = rect.top; y < rect.bottom; ++y)
                fill(y, rect.left, rect.right, out + (y - rect.top) * w);
        }
    }
    if (d.vectorDensity != 255) {
        const auto t = DensityTable(d.vectorDensity);
        for (int64_t i = 0; i < w * Height(rect); ++i)
            out[i] = t[out[i]];
    }
}

}  // namespace

// bounds is the layer record's rectangle, which lane rows are relative to; width is the box's, the
// length of every row buffer.
LayerSource::LayerSource(const ImageDecoder& core, const Compositor::Node& n, const lvx::RECT& box)
    : bounds(core.File().layers[static_cast<size_t>(n.info->record)].bounds), box(box), width(Width(box)) {
    Planes planes = PlanOf(core, n);
    const LayerDescription* d = n.description.get();
    // opaque is a row of 255 that stands in for any missing lane; Row also compares addresses
    // against it to tell that the shape has no factor yet.
    opaque.assign(static_cast<size_t>(width), 0xFF);
    shape.resize(static_cast<size_t>(width));
    combined.resize(static_cast<size_t>(width));

    // Drawn content opens no colour planes; the painted lanes start at 0, so a null paint draws
    // nothing. A non-empty painted[0] is how Row tells this case apart.
    if (d != nullptr && d->drawn) {
        // Drawn from the description: the paint's rows (nothing where there is no paint).
        paint = d->fill.get();
        for (std::vector<uint8_t>& lane : painted)
            lane.assign(static_cast<size_t>(width), 0);
    } else {
        // Only the lanes the layer has are opened; the rest read as opaque in Row.
        for (size_t c = 0; c < 4; ++c) {
            if (!planes.lanes[c]) continue;
            lanes[c].emplace(*planes.lanes[c], core);
        }
    }

    // The blur uses bounds as its inside, with 0 beyond it; a layer with no alpha plane counts as
    // fully opaque inside bounds, so only the edges of bounds are softened.
    if (n.vectorFeather > 0) {
        // The layer's alpha, transparent beyond the layer, blurred over the box.
        std::optional<PlaneRows> alpha;
        if (planes.lanes[3]) alpha.emplace(*planes.lanes[3], core);
        featheredAlpha.resize(static_cast<size_t>(width * Height(box)));
        Feathered(n.vectorFeather, bounds, 0, box, featheredAlpha.data(),
                  [&](int64_t y, int64_t x0, int64_t x1, uint8_t* row) {
                      if (!alpha) {
                          std::memset(row, 0xFF, static_cast<size_t>(x1 - x0));
                          return;
                      }
                      // The alpha row starts at bounds.left, so column x0 lies x0 - bounds.left
                      // into it.
                      std::memcpy(row, alpha->Row(y) + (x0 - bounds.left), static_cast<size_t>(x1 - x0));
                  });
    }

    // Only one vector-mask form is prepared: a whole-box buffer when feathered, else a plane
    // reader with its default colour, else a path coverage over the box. VectorRow checks them in
    // that same order.
    if (d != nullptr && d->vectorMask != LayerDescription::VectorMask::kNone) {
        vectored = true;
        vectorRow.resize(static_cast<size_t>(width));
        if (d->vectorFeather > 0) {
            vectorValues.resize(static_cast<size_t>(width * Height(box)));
            VectorValues(core, n, planes.vector, box, vectorValues.data());
        } else if (d->vectorMask == LayerDescription::VectorMask::kPlane) {
            if (planes.vector) vectorPlane.emplace(*planes.vector, core);
            vectorDefault = d->planeDefault;
        } else {
            coverage = std::make_unique<raster::PathCoverage>(
                *d->path, raster::Window{box.left, box.top, box.right, box.bottom});
        }
        vectorDense = d->vectorDensity != 255;
        // The table is built even at density 255; vectorDense decides whether VectorRow uses it.
        vectorDensity = DensityTable(d->vectorDensity);
    }

    // Mask channel 0 means the layer has no user mask.
    if (n.maskChannel == 0) return;
    masked = true;
    // A feathered mask is worked out whole and Row reads maskValues; the row buffer and density
    // table are then left unset, since MaskValues already applied density.
    if (n.feather > 0) {
        maskValues.resize(static_cast<size_t>(width * Height(box)));
        MaskValues(core, n, planes.mask, box, maskValues.data());
        return;
    }
    // Without a mask plane, MaskRow yields the default colour everywhere.
    if (planes.mask) {
        mask.emplace(*planes.mask, core);
    }
    maskDefault = n.maskDefault;
    dense = n.density != 255;
    density = DensityTable(n.density);
    values.resize(static_cast<size_t>(width));
}

// Fills the single values buffer, so the result is valid only until the next call.
const uint8_t* LayerSource::MaskRow(int64_t y) {
    MaskSourceRow(mask ? &*mask : nullptr, maskDefault, y, box.left, box.right, values.data());
    if (dense)
        for (uint8_t& v : values)
            v = density[v];
    return values.data();
}

const uint8_t* LayerSource::VectorRow(int64_t y) {
    // Feathered values already carry density, so they are returned as stored.
    if (!vectorValues.empty()) return vectorValues.data() + (y - box.top) * width;
    if (coverage) {
        if (!coverage->Failure().empty())
            std::memset(vectorRow.data(), 0, vectorRow.size());
        else
            coverage->Row(y, vectorRow.data());
    } else {
        MaskSourceRow(vectorPlane ? &*vectorPlane : nullptr, vectorDefault, y, box.left, box.right,
                      vectorRow.data());
    }
    if (vectorDense)
        for (uint8_t& v : vectorRow)
            v = vectorDensity[v];
    return vectorRow.data();
}

// painted[0] is non-empty only for drawn content, and in that case no lanes were opened.
composite::SourceRow LayerSource::Row(int64_t y) {
    std::array<const uint8_t*, 4> row{};
    if (!painted[0].empty()) {
        if (paint != nullptr) {
            paint->Row(y, box.left, width, painted[0].data(), painted[1].data(), painted[2].data(),
                       painted[3].data());
            for (size_t c = 0; c < 4; ++c)
                row[c] = painted[c].data();
        } else {
            for (size_t c = 0; c < 4; ++c)
                row[c] = painted[c].data();  // nothing to draw: transparent
        }
    } else {
        // Lane rows cover bounds, so the box's first column lies box.left - bounds.left into them.
        const int64_t x0 = box.left - bounds.left;
        for (size_t c = 0; c < 4; ++c)
            row[c] = lanes[c] ? lanes[c]->Row(y) + x0 : opaque.data();
    }
    const int64_t at = (y - box.top) * width;
    // The shape starts as the feathered alpha when there is one, otherwise the alpha lane, which
    // is the opaque row when the layer has none.
    const uint8_t* s = featheredAlpha.empty() ? row[3] : featheredAlpha.data() + at;
    // An opaque layer's shape is its first factor alone; further factors multiply in turn.
    const auto factor = [&](const uint8_t* f, std::vector<uint8_t>& into) {
        // Example: a layer with no alpha but with a mask: s is opaque, so s becomes the mask row
        // and nothing is multiplied.
        if (s == opaque.data()) {
            s = f;
            return;
        }
        composite::MulRow(s, f, into.data(), width);
        s = into.data();
    };
    // The vector factor goes into combined and the mask factor into shape, so the second multiply
    // never writes the row it reads from.
    if (vectored) factor(VectorRow(y), combined);
    if (masked) factor(maskValues.empty() ? MaskRow(y) : maskValues.data() + at, shape);
    return composite::SourceRow{row[0], row[1], row[2], 1, s, 1};
}

// Plans n afresh and reuses MaskValues, so the values match what a LayerSource draws with the same
// feather and density.
void MaskValuesOver(const ImageDecoder& core, const Compositor::Node& n, const lvx::RECT& rect, uint8_t* out) {
    const Planes planes = PlanOf(core, n);
    MaskValues(core, n, planes.mask, rect, out);
}

// Plans n afresh for its -2 plane and reuses VectorValues, including the zero result for a failed
// path.
void VectorValuesOver(const ImageDecoder& core, const Compositor::Node& n, const lvx::RECT& rect, uint8_t* out) {
    const Planes planes = PlanOf(core, n);
    VectorValues(core, n, planes.vector, rect, out);
}
