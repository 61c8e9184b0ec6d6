// The plane plans of images. A plan follows the channels in stored order exactly as the plane-by-plane
// route meets them, so that a failure is recorded at the plane, and with the code, where that route
// fails; nothing behind it is planned. Offsets, not pointers, until a range is proven inside the file.
#include <algorithm>

#include "decode/ImageDecoder.h"
#include "decode/NativeSamples.h"
#include "decode/PixelMath.h"
#include "file/CoreError.h"
#include "lamivexdoc.h"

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
// rows); returns the offset one past them, or 0 when the plane cannot be decoded. Nothing past the
// plane's limit is taken.
uint64_t ImageDecoder::PlanPlane(PlanePlan& p, uint64_t at, uint64_t rows) const {
    const CZanReader& file = Reader();
    const CZanReader bounded(file.Start(), std::min(p.limit, file.Size()));
    const uint64_t h = static_cast<uint64_t>(Height(p.rect));
    // Rectangles were limited to the pixel budget at open, so these products cannot wrap.
    const uint64_t rowBytes = StoredRowBytes(Width(p.rect), p.depth);
    CZanBytes bytes;
    switch (p.compression) {
        case Compression::kRaw:
            if (!bounded.TakeAt(at, rowBytes * h, bytes)) {
                p.failure = LAMIVEX_OUT_OF_FILE;
                return 0;
            }
            p.data = bytes.Data();
            return at + rowBytes * h;
        case Compression::kRle: {
            if (!bounded.TakeAt(at, p.countBytes * h, p.counts)) {
                p.failure = LAMIVEX_OUT_OF_FILE;
                return 0;
            }
            uint64_t total = 0;
            for (uint64_t y = 0; y < h; ++y)
                total += p.RowCount(y);
            // The table lies inside the file, so its end does too; rows past the end are the decoder's
            // 310.
            p.data = file.Start() + std::min(rows, bounded.Size());
            if (!bounded.TakeAt(rows, total, bytes)) return 0;
            return rows + total;
        }
        default:
            // A ZIP stream takes the rest of its channel (of the file, for the merged image).
            if (at > bounded.Size()) {
                p.failure = LAMIVEX_OUT_OF_FILE;
                return 0;
            }
            bounded.TakeAt(at, bounded.Size() - at, bytes);
            p.data = bytes.Data();
            p.size = bytes.Size();
            return bounded.Size();
    }
}

// The eight exports decode every code but raw as run-length (the open refused other codes in their layer
// channels, so a code read elsewhere is damage, which run-length decoding reports); the document
// interface reads codes 2 and 3 as ZIP (the open refused higher ones in the layers).
Compression ImageDecoder::CompressionOf(uint16_t stored) const {
    if (positions == ChannelPositions::kDecoded) return stored == 0 ? Compression::kRaw : Compression::kRle;
    return static_cast<Compression>(std::min<uint16_t>(stored, 3));
}

ImagePlan ImageDecoder::PlanLayer(int32_t index) const {
    if (index < 0) throw CoreError{LAMIVEX_BAD_INDEX};
    return PlanImage(SelectImage(index), PixelLayout{true, true});
}

bool ImageDecoder::PlanSkippedPlane(PlanePlan& p, const lvx::RECT& rect) const {
    // The rectangle was not checked at open by the eight exports' reading: a damaged one must not ask
    // for more than any plane may.
    if (Area(rect) > int64_t{LAMIVEX_MAX_PLANE_AREA}) return false;
    CZanBytes code;
    if (!Reader().TakeAt(p.at, 2, code)) return false;
    p.rect = EmptyWhenInverted(rect);
    p.compression = CompressionOf(code.Be16(0));
    p.rle = p.compression == Compression::kRle;
    p.failure = 0;
    PlanPlane(p, p.at + 2, p.at + 2 + p.countBytes * static_cast<uint64_t>(Height(p.rect)));
    return p.failure == 0;
}

PlanePlan ImageDecoder::PlanChannel(int32_t index, size_t k) const {
    const ImageSource source = SelectImage(index);
    const size_t channels = source.layer ? source.layer->channels.size() : file.header.channelCount;
    if (k >= channels) throw CoreError{LAMIVEX_BAD_INDEX};
    if (source.layer == nullptr) {
        const ImagePlan plan = PlanImage(source, PixelLayout{true, true}, -2);
        if (plan.failure != 0 || k >= plan.count || plan.planes[k].failure != 0)
            Damaged("the channel data runs past the end of the file", source.index);
        PlanePlan p = plan.planes[k];
        p.id = static_cast<int16_t>(k);
        return p;
    }
    const LayerRecord& layer = *source.layer;
    const ChannelEntry& channel = layer.channels[k];
    PlanePlan p{};
    p.id = channel.id;
    p.layer = source.index;
    p.depth = static_cast<uint8_t>(file.header.depth);
    p.countBytes = file.Large() ? 4 : 2;
    p.at = channel.at;
    p.limit = std::min<uint64_t>(Reader().Size(), channel.at + channel.length);
    p.parts = 1;
    p.rect = channel.id == -2   ? EmptyWhenInverted(layer.mask.rect)
             : channel.id == -3 ? EmptyWhenInverted(RealMaskRect(layer))
                                : source.rect;
    CZanBytes code;
    if (channel.length < 2 || !Reader().TakeAt(channel.at, 2, code)) {
        // A channel that stores nothing at all: nothing to decode, unless its plane has pixels.
        if (Area(p.rect) != 0) Damaged("the channel holds no data", source.index);
        return p;
    }
    p.compression = CompressionOf(code.Be16(0));
    p.rle = p.compression == Compression::kRle;
    const uint64_t at = channel.at + 2;
    if (PlanPlane(p, at, at + p.countBytes * static_cast<uint64_t>(Height(p.rect))) == 0 && p.failure != 0)
        Damaged("the channel data runs past the end of the channel", source.index);
    return p;
}

// mergedAlpha: for the merged image, the channel that is its transparency (the eight exports: -1, every
// channel from the fourth on, the last one winning; -2: none, every channel as it is).
ImagePlan ImageDecoder::PlanImage(const ImageSource& source, PixelLayout layout, int mergedAlpha) const {
    ImagePlan plan{};
    plan.rect = source.rect;
    plan.layer = source.layer;
    plan.planes = planStore.data();
    const CZanReader& reader = Reader();
    const PsdHeader& header = file.header;
    const auto depth = static_cast<uint8_t>(header.depth);
    const uint8_t countBytes = file.Large() ? 4 : 2;
    // Channels 0, 1, 2 are red, green, blue; -1 is alpha, lane 3 in both layouts.
    const auto laneOf = [&](int32_t id) {
        return static_cast<uint8_t>(id == -1 ? 3 : layout.rgba ? id : 2 - id);
    };

    if (source.layer == nullptr) {
        plan.channels = header.channelCount;
        CZanBytes code, table;
        if (!reader.TakeAt(file.mergedAt, 2, code)) {
            plan.failure = LAMIVEX_OUT_OF_FILE;
            return plan;
        }
        if (positions == ChannelPositions::kStoredLengths && code.Be16(0) > 3)
            throw CoreError{LAMIVEX_COMPRESSION, nullptr, CoreError::kMergedImage, 0, 0, code.Be16(0)};
        const Compression compression = CompressionOf(code.Be16(0));
        const bool rle = compression == Compression::kRle;
        const uint64_t base = file.mergedAt + 2;
        const uint64_t plane = StoredRowBytes(Width(plan.rect), depth) * static_cast<uint64_t>(Height(plan.rect));
        const uint64_t tableBytes = uint64_t{header.channelCount} * header.height * countBytes;
        if (rle && !reader.TakeAt(base, tableBytes, table)) {
            plan.failure = LAMIVEX_OUT_OF_FILE;
            return plan;
        }
        uint64_t rows = base + tableBytes;
        for (size_t k = 0; k < plan.channels; ++k) {
            PlanePlan& p = plan.planes[k];
            p = PlanePlan{};
            const bool alpha = mergedAlpha == -1 ? k >= 3 : static_cast<int>(k) == mergedAlpha;
            p.id = static_cast<int16_t>(k < 3 ? k : -1);
            p.role = k < 3 || alpha || mergedAlpha == -2 ? PlaneRole::kLane : PlaneRole::kSkip;
            p.lane = laneOf(k < 3 ? static_cast<int32_t>(k) : -1);
            p.compression = compression;
            p.rle = rle;
            p.countBytes = countBytes;
            p.depth = depth;
            p.layer = CoreError::kMergedImage;
            p.limit = reader.Size();
            p.rect = plan.rect;
            p.part = static_cast<uint32_t>(k);
            p.parts = compression >= Compression::kZip ? header.channelCount : 1;
            plan.count = k + 1;
            const uint64_t end = PlanPlane(p, rle ? base + k * header.height * countBytes
                                                  : compression == Compression::kRaw ? base + k * plane : base,
                                           rows);
            if (end == 0) return plan;
            if (compression < Compression::kZip) rows = end;
        }
    } else {
        const LayerRecord& layer = *source.layer;
        plan.channels = layer.channels.size();
        plan.applyMask = layer.mask.Enabled() && !layout.ignoreMask;
        // A layer without channels may keep no position at all.
        uint64_t offset = plan.channels ? layer.channelsAt : 0;
        for (size_t k = 0; k < plan.channels; ++k) {
            const ChannelEntry& channel = layer.channels[k];
            PlanePlan& p = plan.planes[k];
            p = PlanePlan{};
            p.id = channel.id;
            p.countBytes = countBytes;
            p.depth = depth;
            p.layer = source.index;
            p.parts = 1;
            if (positions == ChannelPositions::kStoredLengths) {
                offset = channel.at;
                p.limit = std::min<uint64_t>(reader.Size(), channel.at + channel.length);
            } else {
                p.limit = reader.Size();
            }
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
            const CZanReader bounded(reader.Start(), p.limit);
            if (!bounded.TakeAt(offset, 2, code)) {
                // A channel of the document interface that stores nothing has nothing to decode.
                if (positions == ChannelPositions::kStoredLengths && channel.length < 2 && Area(p.rect) == 0) {
                    p.role = PlaneRole::kSkip;
                    continue;
                }
                p.failure = LAMIVEX_OUT_OF_FILE;
                return plan;
            }
            p.compression = CompressionOf(code.Be16(0));
            p.rle = p.compression == Compression::kRle;
            const uint64_t at = offset + 2;
            offset = PlanPlane(p, at, at + countBytes * static_cast<uint64_t>(Height(p.rect)));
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
