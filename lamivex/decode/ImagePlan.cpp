// The plane plan of one image. It follows the channels in stored order exactly as the plane-by-plane
// route meets them, so that a failure is recorded at the plane, and with the code, where that route
// fails; nothing behind it is planned. Offsets, not pointers, until a range is proven inside the file.
#include <algorithm>

#include "decode/PixelMath.h"
#include "format/LamivexDocument.h"
#include "lamivex.h"

namespace {

// A mask rectangle whose right or bottom edge lies before its left or top edge holds no pixels: its
// plane is empty, so nothing after its compression code belongs to it. Photoshop stores (0, 0, 0, -1)
// for a layer whose only mask is a vector mask. The mask then acts through its default colour alone:
// the plane's rectangle meets no layer pixel, and the layer's own (inverted) mask rectangle is what
// writing and scaling consult.
lvx::RECT EmptyWhenInverted(const lvx::RECT& r) {
    if (Width(r) >= 0 && Height(r) >= 0) return r;
    return lvx::RECT{r.left, r.top, r.left, r.top};
}

}  // namespace

// Proves a plane's stored bytes from offset at on (run-length: its row-count table there, its rows at
// rows); returns the offset one past them, or 0 when the plane cannot be decoded.
uint64_t CLamivex::PlanPlane(PlanePlan& p, uint64_t at, uint64_t rows) const {
    const uint64_t w = static_cast<uint64_t>(Width(p.rect)), h = static_cast<uint64_t>(Height(p.rect));
    CZanBytes bytes;
    if (!p.rle) {
        // Rectangles were limited to LAMIVEX_MAX_PLANE_AREA pixels at open, so w * h cannot wrap.
        if (!reader.TakeAt(at, w * h, bytes)) {
            p.failure = LAMIVEX_OUT_OF_FILE;
            return 0;
        }
        p.data = bytes.Data();
        return at + w * h;
    }
    if (!reader.TakeAt(at, 2 * h, p.counts)) {
        p.failure = LAMIVEX_OUT_OF_FILE;
        return 0;
    }
    uint64_t total = 0;
    for (uint64_t y = 0; y < h; ++y)
        total += p.counts.Be16(2 * y);
    // The table lies inside the file, so its end does too; rows past the end are the decoder's 310.
    p.data = reader.Start() + std::min(rows, reader.Size());
    if (!reader.TakeAt(rows, total, bytes)) return 0;
    return rows + total;
}

ImagePlan CLamivex::PlanLayer(int32_t index) const {
    if (index < 0) throw CException{LAMIVEX_BAD_INDEX};
    return PlanImage(SelectImage(index), PixelLayout{true, true});
}

bool CLamivex::PlanSkippedPlane(PlanePlan& p, const lvx::RECT& rect) const {
    // The rectangle was never checked at open: a damaged one must not ask for more than any plane may.
    if (Area(rect) > int64_t{LAMIVEX_MAX_PLANE_AREA}) return false;
    CZanBytes code;
    if (!reader.TakeAt(p.at, 2, code)) return false;
    p.rect = EmptyWhenInverted(rect);
    p.rle = code.Be16(0) != 0;
    p.failure = 0;
    PlanPlane(p, p.at + 2, p.at + 2 + 2 * static_cast<uint64_t>(Height(p.rect)));
    return p.failure == 0;
}

ImagePlan CLamivex::PlanImage(const ImageSource& source, PixelLayout layout) const {
    ImagePlan plan{};
    plan.rect = source.rect;
    plan.layer = source.layer;
    plan.planes = planStore.data();
    // Channels 0, 1, 2 are red, green, blue; -1 is alpha, lane 3 in both layouts.
    const auto laneOf = [&](int32_t id) {
        return static_cast<uint8_t>(id == -1 ? 3 : layout.rgba ? id : 2 - id);
    };

    if (source.layer == nullptr) {
        plan.channels = header.channelCount;
        CZanBytes code, table;
        if (!reader.Take(imageData, 2, code)) {
            plan.failure = LAMIVEX_OUT_OF_FILE;
            return plan;
        }
        const bool rle = code.Be16(0) != 0;
        const uint64_t base = static_cast<uint64_t>(imageData - reader.Start()) + 2;
        const uint64_t plane = static_cast<uint64_t>(Width(plan.rect) * Height(plan.rect));
        const uint64_t tableBytes = uint64_t{header.channelCount} * header.height * 2;
        if (rle && !reader.TakeAt(base, tableBytes, table)) {
            plan.failure = LAMIVEX_OUT_OF_FILE;
            return plan;
        }
        uint64_t rows = base + tableBytes;
        for (size_t k = 0; k < plan.channels; ++k) {
            PlanePlan& p = plan.planes[k];
            p = PlanePlan{};
            p.id = static_cast<int16_t>(k < 3 ? k : -1);
            p.role = PlaneRole::kLane;
            p.lane = laneOf(k < 3 ? static_cast<int32_t>(k) : -1);
            p.rle = rle;
            p.rect = plan.rect;
            plan.count = k + 1;
            const uint64_t end = PlanPlane(p, rle ? base + k * header.height * 2 : base + k * plane, rows);
            if (end == 0) return plan;
            rows = end;
        }
    } else {
        const LayerRecord& layer = *source.layer;
        plan.channels = layer.channels.size();
        plan.applyMask = layer.mask.Enabled() && !layout.ignoreMask;
        // A layer without channels may keep no position at all.
        uint64_t offset = plan.channels ? static_cast<uint64_t>(layer.channelData - reader.Start()) : 0;
        for (size_t k = 0; k < plan.channels; ++k) {
            const ChannelEntry& channel = layer.channels[k];
            PlanePlan& p = plan.planes[k];
            p = PlanePlan{};
            p.id = channel.id;
            p.at = offset;
            plan.count = k + 1;
            // Channels below -2 (the real user mask) cover a rectangle of their own that this reader
            // does not keep; they write nothing, so they are stepped over by their stored length.
            if (channel.id < -2) {
                p.role = PlaneRole::kSkip;
                offset += channel.length;
                continue;
            }
            p.rect = channel.id == -2 ? EmptyWhenInverted(layer.mask.rect) : plan.rect;
            if (channel.id >= -1 && channel.id <= 2) {
                p.role = PlaneRole::kLane;
                p.lane = laneOf(channel.id);
            } else {
                p.role = channel.id == -2 && plan.applyMask ? PlaneRole::kMask : PlaneRole::kDecodeOnly;
                plan.maskMode = plan.maskMode || p.role == PlaneRole::kMask;
            }
            CZanBytes code;
            if (!reader.TakeAt(offset, 2, code)) {
                p.failure = LAMIVEX_OUT_OF_FILE;
                return plan;
            }
            p.rle = code.Be16(0) != 0;
            const uint64_t at = offset + 2;
            offset = PlanPlane(p, at, at + 2 * static_cast<uint64_t>(Height(p.rect)));
            if (offset == 0) return plan;
        }
    }

    // Who writes what: the last plane of each lane; with an enabled mask every transparency plane works
    // on alpha in list order together with the masks.
    PlanePlan* writer[4] = {};
    for (size_t k = 0; k < plan.count; ++k) {
        PlanePlan& p = plan.planes[k];
        if (p.role != PlaneRole::kLane) continue;
        if (plan.maskMode && p.lane == 3) {
            p.role = PlaneRole::kAlpha;
            continue;
        }
        if (writer[p.lane]) writer[p.lane]->role = PlaneRole::kDecodeOnly;
        writer[p.lane] = &p;
    }
    plan.intact = true;
    return plan;
}
