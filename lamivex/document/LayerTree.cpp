#include "document/LayerTree.h"

#include <cstring>

#include "composite/LayerEffects.h"
#include "decode/PixelMath.h"
#include "format/TextDecoding.h"

namespace {

// Fill layers first, then adjustments: a fill layer carries no adjustment block, and the first key
// found decides, as the writers that add several mean.
constexpr const char* kFillKeys[] = {"SoCo", "PtFl", "GdFl"};
constexpr const char* kAdjustmentKeys[] = {"CgEd", "curv", "expA", "levl", "vibA", "hue2",
                                           "blnc", "blwh", "phfl", "mixr", "clrL", "nvrt",
                                           "post", "thrs", "selc", "grdm", "brit", "hue "};

int32_t KindOf(const LayerRecord& record, Divider divider) {
    if (divider == Divider::kOpenFolder || divider == Divider::kClosedFolder) return LAMIVEX_KIND_GROUP;
    if (record.HasAnyBlock({"TySh", "tySh"})) return LAMIVEX_KIND_TEXT;
    if (record.HasAnyBlock({"SoLd", "SoLE", "PlLd", "plLd"})) return LAMIVEX_KIND_SMART_OBJECT;
    int32_t kind = LAMIVEX_KIND_PIXEL;
    for (const char* key : kFillKeys)
        if (record.Block(key) != nullptr) kind = LAMIVEX_KIND_FILL;
    if (kind == LAMIVEX_KIND_PIXEL)
        for (const char* key : kAdjustmentKeys)
            if (record.Block(key) != nullptr) kind = LAMIVEX_KIND_ADJUSTMENT;
    // A shape is drawn from a path: its pixels are declared irrelevant to its appearance (flags bit 4)
    // and it carries vector data. Fill layers inside a path are shapes too.
    const bool vector = record.HasAnyBlock({"vogk", "vmsk", "vsms", "vstk", "vscg"});
    if ((kind == LAMIVEX_KIND_PIXEL || kind == LAMIVEX_KIND_FILL) && (record.flags & 0x10) != 0 && vector)
        kind = LAMIVEX_KIND_SHAPE;
    return kind;
}

uint32_t FeaturesOf(const LayerRecord& record) {
    uint32_t features = 0;
    // Effects drawn by the application on top of the stored pixels: at least one present and switched
    // on under the master switch (an effects block whose effects are all off or absent draws nothing).
    if (fx::LayerEffects::Read(record, 0).on) features |= LAMIVEX_FEATURE_EFFECTS;
    // Vector mask data: a version, then flags whose bit 2 disables the mask.
    for (const char* key : {"vmsk", "vsms"}) {
        const InfoBlock* vm = record.Block(key);
        if (vm != nullptr && (vm->data.Size() < 8 || (vm->data.Be32(4) & 0x4) == 0))
            features |= LAMIVEX_FEATURE_VECTOR_MASK;
    }
    return features;
}

// The user mask as stored: rectangle, default colour, flags, then the real user mask (when the data
// holds 36 bytes or more) and the mask parameters (when flags bit 4 says so), in that order.
LamivexMask MaskOf(const LayerRecord& record) {
    LamivexMask mask{};
    const CZanBytes& data = record.maskData;
    if (data.Size() == 0) return mask;
    mask.present = 1;
    mask.rect = LamivexRect{record.mask.rect.left, record.mask.rect.top, record.mask.rect.right,
                            record.mask.rect.bottom};
    mask.defaultColor = record.mask.defaultColor;
    mask.flags = record.mask.flags;
    mask.enabled = record.mask.Enabled() ? 1 : 0;
    mask.density = 255;
    uint64_t at = data.Size() >= 36 ? 36 : 18;
    if ((record.mask.flags & 0x10) == 0 || data.Size() < at + 1) return mask;
    const uint8_t parameters = data.At(at++);
    if ((parameters & 1) != 0 && data.Size() >= at + 1) mask.density = data.At(at++);
    if ((parameters & 2) != 0 && data.Size() >= at + 8) {
        const uint64_t bits = uint64_t{data.Be32(at)} << 32 | data.Be32(at + 4);
        double feather = 0;
        std::memcpy(&feather, &bits, sizeof feather);
        // A damaged value is no radius at all.
        if (feather == feather && feather >= 0 && feather <= 1e6) {
            mask.feather = feather;
            mask.hasFeather = 1;
        }
    }
    return mask;
}

// The section divider block: "lsct", or the same under the key "lsdk".
const InfoBlock* DividerBlock(const LayerRecord& record) {
    const InfoBlock* block = record.Block("lsct");
    return block != nullptr ? block : record.Block("lsdk");
}

}  // namespace

Divider DividerOf(const LayerRecord& record) {
    const InfoBlock* block = DividerBlock(record);
    if (block == nullptr || block->data.Size() < 4) return Divider::kNone;
    switch (block->data.Be32(0)) {
        case 1:
            return Divider::kOpenFolder;
        case 2:
            return Divider::kClosedFolder;
        case 3:
            return Divider::kEndMarker;
        default:
            return Divider::kNone;
    }
}

std::string LayerName(const LayerRecord& record) {
    if (const InfoBlock* luni = record.Block("luni"); luni != nullptr && luni->data.Size() >= 4) {
        const uint64_t count = std::min<uint64_t>(luni->data.Be32(0), (luni->data.Size() - 4) / 2);
        CZanBytes units;
        CZanReader(luni->data.Data() + 4, 2 * count).TakeAt(0, 2 * count, units);
        return Utf16BeToUtf8(units, count);
    }
    return PascalNameToUtf8(record.pascalName);
}

int32_t TreeIndexOfRecord(const std::vector<LayerRecord>& records, int32_t r) {
    if (r < 0 || static_cast<size_t>(r) >= records.size()) return -1;
    int32_t index = 0;
    for (int32_t i = 0; i < r; ++i)
        index += DividerOf(records[static_cast<size_t>(i)]) != Divider::kEndMarker;
    return DividerOf(records[static_cast<size_t>(r)]) == Divider::kEndMarker ? -1 : index;
}

std::vector<TreeLayer> BuildLayerTree(const std::vector<LayerRecord>& records) {
    std::vector<TreeLayer> layers;
    layers.reserve(records.size());
    // An open frame: the first layer index inside it. Layers get the innermost frame as their parent
    // until its folder record comes and gives the frame an index.
    struct Frame {
        int32_t first;
    };
    std::vector<Frame> frames;
    std::vector<int32_t> frameOf;  // per layer: the frame depth it was made in (0: top level)

    for (size_t r = 0; r < records.size(); ++r) {
        const LayerRecord& record = records[r];
        const Divider divider = DividerOf(record);
        if (divider == Divider::kEndMarker) {
            frames.push_back(Frame{static_cast<int32_t>(layers.size())});
            continue;
        }
        TreeLayer layer{};
        LamivexLayer& info = layer.info;
        info.index = static_cast<int32_t>(layers.size());
        info.record = static_cast<int32_t>(r);
        info.parent = -1;
        info.kind = KindOf(record, divider);
        info.bounds =
            LamivexRect{record.bounds.left, record.bounds.top, record.bounds.right, record.bounds.bottom};
        info.visible = (record.flags & 0x02) == 0;
        info.opacity = record.opacity;
        info.fillOpacity = 255;
        if (const InfoBlock* fill = record.Block("iOpa"); fill != nullptr && fill->data.Size() >= 1)
            info.fillOpacity = fill->data.At(0);
        std::memcpy(info.blendMode, record.blendMode, 4);
        info.clipping = record.clipping != 0;
        info.flags = record.flags;
        if (const InfoBlock* id = record.Block("lyid"); id != nullptr && id->data.Size() >= 4)
            info.layerId = static_cast<int32_t>(id->data.Be32(0));
        info.groupId = record.groupId;
        info.features = FeaturesOf(record);
        info.mask = MaskOf(record);
        layer.name = LayerName(record);

        if (info.kind == LAMIVEX_KIND_GROUP) {
            info.groupOpen = divider == Divider::kOpenFolder;
            // A group's own blend mode lives in its divider block ("pass" for pass-through).
            const InfoBlock* block = DividerBlock(record);
            if (block->data.Size() >= 12 && std::memcmp(block->data.Data() + 4, "8BIM", 4) == 0)
                std::memcpy(info.blendMode, block->data.Data() + 8, 4);
            if (!frames.empty()) {
                const int32_t first = frames.back().first;
                frames.pop_back();
                info.descendantCount = info.index - first;
                for (int32_t i = first; i < info.index; ++i)
                    if (frameOf[static_cast<size_t>(i)] == static_cast<int32_t>(frames.size()) + 1) {
                        layers[static_cast<size_t>(i)].info.parent = info.index;
                        frameOf[static_cast<size_t>(i)] = -1;
                        ++info.childCount;
                    }
            }
        }
        frameOf.push_back(static_cast<int32_t>(frames.size()));
        layers.push_back(std::move(layer));
    }
    // Frames never closed are the outermost ones (a folder closes the innermost), so their layers stay
    // at the top level, where they already are.

    // Parents come after their children, so walking down from the top meets every parent first.
    for (size_t i = layers.size(); i-- > 0;) {
        LamivexLayer& info = layers[i].info;
        const LamivexLayer* parent =
            info.parent < 0 ? nullptr : &layers[static_cast<size_t>(info.parent)].info;
        info.depth = parent ? parent->depth + 1 : 0;
        info.effectiveVisible = info.visible && (parent == nullptr || parent->effectiveVisible);
    }
    return layers;
}
