// Decoding one layer or the merged image into the caller's blue-green-red-alpha buffer.
#include <cstring>

#include "decode/PixelMath.h"
#include "format/LamivexDocument.h"
#include "lamivex.h"
#include "lvx/System.h"

CLamivex::ImageSource CLamivex::SelectImage(int32_t index) const {
    ImageSource source{};
    Reading(index < 0 ? "the merged image data" : "the channel data", index < 0 ? -1 : index);
    if (index < 0) {
        lvx::SetRect(&source.rect, 0, 0, static_cast<int32_t>(header.width),
                     static_cast<int32_t>(header.height));
    } else {
        if (static_cast<size_t>(index) >= layers.size()) throw CException{LAMIVEX_BAD_INDEX};
        source.layer = &layers[static_cast<size_t>(index)];
        source.rect = source.layer->bounds;
    }
    // An inverted rectangle describes no buffer: its two negative extents would multiply into a size.
    const int64_t width = Width(source.rect);
    const int64_t height = Height(source.rect);
    if (width < 0 || height < 0) Damaged("the layer's rectangle is inverted");
    return source;
}

uint32_t CLamivex::UsableSize(const ImageSource& source, const uint8_t* buffer, uint32_t bufferSize) const {
    const int64_t width = Width(source.rect);
    const int64_t height = Height(source.rect);
    const uint32_t usable = buffer == nullptr ? 0 : bufferSize;
    // Exact without forming the product (extents reach 2^32 - 1 each): width * height * 4 > size holds
    // exactly when width * height > size / 4 (rounded down), i.e. width > (size / 4) / height.
    if (height != 0 && static_cast<uint64_t>(width) > uint64_t{usable} / 4 / static_cast<uint64_t>(height))
        throw CException{LAMIVEX_UNSUPPORTED};
    return usable;
}

void CLamivex::GetImage(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                        PixelLayout layout) const {
    const ImageSource source = SelectImage(index);
    const uint32_t size = UsableSize(source, buffer, bufferSize);
    const ImagePlan plan = PlanImage(source, layout);
    if (!DecodeBanded(plan, buffer, size)) DecodePlain(plan, buffer, size);
    *bufferRect = source.rect;
}

void CLamivex::GetImagePlain(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                             PixelLayout layout) const {
    const ImageSource source = SelectImage(index);
    const uint32_t size = UsableSize(source, buffer, bufferSize);
    DecodePlain(PlanImage(source, layout), buffer, size);
    *bufferRect = source.rect;
}

bool CLamivex::GetImageBanded(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                              PixelLayout layout) const {
    const ImageSource source = SelectImage(index);
    const uint32_t size = UsableSize(source, buffer, bufferSize);
    if (!DecodeBanded(PlanImage(source, layout), buffer, size)) return false;
    *bufferRect = source.rect;
    return true;
}

void CLamivex::GetMask(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* maskRect) const {
    if (index < 0 || static_cast<size_t>(index) >= layers.size()) throw CException{LAMIVEX_BAD_INDEX};
    const LayerRecord& layer = layers[static_cast<size_t>(index)];
    size_t at = layer.channels.size();
    for (size_t k = 0; k < layer.channels.size(); ++k)
        if (layer.channels[k].id == -2) at = k;
    *maskRect = lvx::RECT{};
    if (at == layer.channels.size()) return;
    // Planned as for the layer's pixels, so the plane is found exactly where a decode of the layer
    // finds it; the planes before it must be intact.
    const ImagePlan plan = PlanImage(SelectImage(index), PixelLayout{false, true});
    if (plan.failure != 0 || plan.count <= at) Damaged("the channel data runs past the end of the file");
    for (size_t k = 0; k <= at; ++k)
        if (plan.planes[k].failure != 0) Damaged("the channel data runs past the end of the file");
    const PlanePlan& mask = plan.planes[at];
    const int64_t area = Area(mask.rect);
    if (area == 0) return;
    if (buffer == nullptr || static_cast<uint64_t>(area) > bufferSize) throw CException{LAMIVEX_UNSUPPORTED};
    DecodePlane(mask);
    std::memcpy(buffer, decomp.GetBuffer(), static_cast<size_t>(area));
    *maskRect = mask.rect;
}

// Fills the buffer, then decodes the planned planes in stored order, each into the scratch buffer and
// from there into its byte lane, and stops with the code the plan recorded where the file fails.
// After each channel, also one that writes nothing, the decode yields the rest of its time slice with
// a zero-length Sleep: the export runs on the host's thread, often its window thread, and a large image
// takes long, so the host's other threads get the processor between channels even on one core. The
// banded route yields as many times, once its bands are done.
void CLamivex::DecodePlain(const ImagePlan& plan, uint8_t* buffer, uint32_t bufferSize) const {
    const lvx::RECT& rect = plan.rect;
    if (bufferSize != 0) std::memset(buffer, 0xFF, bufferSize);
    if (plan.failure != 0) Damaged("the channel data runs past the end of the file");
    for (size_t k = 0; k < plan.count; ++k) {
        const PlanePlan& p = plan.planes[k];
        if (p.role == PlaneRole::kSkip) {
            lvx::Sleep(0);
            continue;
        }
        if (p.failure != 0) Damaged("the channel data runs past the end of the file");
        DecodePlane(p);
        if (plan.layer == nullptr) {
            WritePlane(buffer, decomp.GetBuffer(), p, rect, rect);
        } else {
            const LayerMask& mask = plan.layer->mask;
            if (p.id != -2 || plan.applyMask) WritePlane(buffer, decomp.GetBuffer(), p, rect, mask.rect);
            if (p.id == -2 && plan.applyMask) ApplyMaskOutside(buffer, rect, mask.rect, mask.defaultColor);
        }
        lvx::Sleep(0);
    }
}

void CLamivex::DecodePlane(const PlanePlan& p) const {
    // The scratch buffer was sized at open for every plane of the document; this only guards that
    // promise.
    const int64_t w = Width(p.rect), h = Height(p.rect);
    if (w > 0 && h > 0 && static_cast<uint64_t>(w * h) > decomp.BufferSize())
        throw CException{LAMIVEX_GENERIC_ERROR};
    if (p.rle)
        decomp.DecodeRle(p.counts, p.data, p.rect, reader);
    else
        decomp.DecodeRaw(p.data, p.rect);
}

void CLamivex::WritePlane(uint8_t* buffer, const uint8_t* plane, const PlanePlan& p, const lvx::RECT& bounds,
                          const lvx::RECT& maskRect) const {
    const int16_t id = p.id;
    if (id >= -1 && id <= 2) {
        const size_t n = static_cast<size_t>(Width(bounds) * Height(bounds));
        if (n == 0) return;  // an empty image may come with no buffer at all
        uint8_t* out = buffer + p.lane;
        for (size_t i = 0; i < n; ++i)
            out[4 * i] = plane[i];
        return;
    }
    if (id != -2) return;
    lvx::RECT inside{};
    if (!lvx::IntersectRect(&inside, &maskRect, &bounds)) return;
    const int64_t bw = Width(bounds);
    const int64_t mw = Width(maskRect);
    const int64_t columns = Width(inside);
    for (int64_t y = inside.top; y < inside.bottom; ++y) {
        uint8_t* alpha = buffer + ((y - bounds.top) * bw + (inside.left - bounds.left)) * 4 + 3;
        const uint8_t* m = plane + (y - maskRect.top) * mw + (inside.left - maskRect.left);
        for (int64_t x = 0; x < columns; ++x)
            alpha[4 * x] = Scale(alpha[4 * x], m[x]);
    }
}

void CLamivex::ApplyMaskOutside(uint8_t* buffer, const lvx::RECT& bounds, const lvx::RECT& maskRect,
                                uint8_t defaultColor) const {
    // The overlap is found in document coordinates and then made relative to the layer, so that no
    // coordinate of a far-off mask rectangle can wrap.
    lvx::RECT overlap{};
    lvx::IntersectRect(&overlap, &maskRect, &bounds);
    const bool any = !lvx::IsRectEmpty(&overlap);
    const int64_t w = Width(bounds);
    const int64_t h = Height(bounds);
    if (w == 0 || h == 0) return;  // an empty image may come with no buffer at all
    const int64_t top = any ? overlap.top - int64_t{bounds.top} : 0;
    const int64_t bottom = any ? overlap.bottom - int64_t{bounds.top} : 0;
    const int64_t left = any ? overlap.left - int64_t{bounds.left} : 0;
    const int64_t right = any ? overlap.right - int64_t{bounds.left} : 0;
    auto scale = [&](int64_t y0, int64_t y1, int64_t x0, int64_t x1) {
        for (int64_t y = y0; y < y1; ++y) {
            uint8_t* alpha = buffer + (y * w + x0) * 4 + 3;
            for (int64_t x = 0; x < x1 - x0; ++x)
                alpha[4 * x] = Scale(alpha[4 * x], defaultColor);
        }
    };
    scale(0, top, 0, w);
    scale(bottom, h, 0, w);
    scale(top, bottom, 0, left);
    scale(top, bottom, right, w);
}
