// Decoding one layer or the merged image into interleaved pixels, a mask into its own plane, and any
// channel into a native plane.
#include "decode/ImageDecoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "decode/NativeSamples.h"
#include "decode/PixelMath.h"
#include "file/CoreError.h"
#include "lamivexdoc.h"
#include "lvx/System.h"

ImageDecoder::ImageDecoder(const PsdFile& file, CZanPsdDecomp decomp, ChannelPositions positions,
                           const Inflater* inflater)
    : file(file), decomp(decomp), positions(positions), inflater(inflater) {
    // Every plane a decode into the scratch memory can produce: the merged image's, each layer's bounds
    // and mask rectangle, at most the pixel budget, which the parse proved.
    this->decomp.SetBufferSize(file.largestPlane);
    size_t most = file.header.channelCount;
    for (const LayerRecord& record : file.layers)
        most = std::max(most, record.channels.size());
    planStore.resize(most);
}

void ImageDecoder::Damaged(const char* what, int32_t index) const {
    throw CoreError{LAMIVEX_OUT_OF_FILE, what, index};
}

ImageDecoder::ImageSource ImageDecoder::SelectImage(int32_t index) const {
    ImageSource source{};
    if (index < 0) {
        lvx::SetRect(&source.rect, 0, 0, static_cast<int32_t>(file.header.width),
                     static_cast<int32_t>(file.header.height));
        source.index = CoreError::kMergedImage;
    } else {
        if (static_cast<size_t>(index) >= file.layers.size()) throw CoreError{LAMIVEX_BAD_INDEX};
        source.layer = &file.layers[static_cast<size_t>(index)];
        source.rect = source.layer->bounds;
        source.index = index;
    }
    // An inverted rectangle describes no buffer: its two negative extents would multiply into a size.
    if (Width(source.rect) < 0 || Height(source.rect) < 0)
        Damaged("the layer's rectangle is inverted", source.index);
    return source;
}

uint32_t ImageDecoder::UsableSize(const ImageSource& source, const uint8_t* buffer, uint32_t bufferSize) const {
    const int64_t width = Width(source.rect);
    const int64_t height = Height(source.rect);
    const uint32_t usable = buffer == nullptr ? 0 : bufferSize;
    // Exact without forming the product (extents reach 2^32 - 1 each): width * height * 4 > size holds
    // exactly when width * height > size / 4 (rounded down), i.e. width > (size / 4) / height.
    if (height != 0 && static_cast<uint64_t>(width) > uint64_t{usable} / 4 / static_cast<uint64_t>(height))
        throw CoreError{LAMIVEX_UNSUPPORTED};
    return usable;
}

void ImageDecoder::GetImage(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                            PixelLayout layout) const {
    const ImageSource source = SelectImage(index);
    const uint32_t size = UsableSize(source, buffer, bufferSize);
    const ImagePlan plan = PlanImage(source, layout);
    if (!DecodeBanded(plan, buffer, size)) DecodePlain(plan, buffer, size);
    *bufferRect = source.rect;
}

void ImageDecoder::GetImagePlain(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                                 PixelLayout layout) const {
    const ImageSource source = SelectImage(index);
    const uint32_t size = UsableSize(source, buffer, bufferSize);
    DecodePlain(PlanImage(source, layout), buffer, size);
    *bufferRect = source.rect;
}

bool ImageDecoder::GetImageBanded(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                                  PixelLayout layout) const {
    const ImageSource source = SelectImage(index);
    const uint32_t size = UsableSize(source, buffer, bufferSize);
    if (!DecodeBanded(PlanImage(source, layout), buffer, size)) return false;
    *bufferRect = source.rect;
    return true;
}

void ImageDecoder::GetMerged(bool transparent, uint8_t* buffer, uint32_t bufferSize, PixelLayout layout) const {
    const ImageSource source = SelectImage(-1);
    const uint32_t size = UsableSize(source, buffer, bufferSize);
    const ImagePlan plan = PlanImage(source, layout, transparent ? 3 : INT32_MAX);
    if (!DecodeBanded(plan, buffer, size)) DecodePlain(plan, buffer, size);
}

void ImageDecoder::GetMask(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* maskRect) const {
    if (index < 0 || static_cast<size_t>(index) >= file.layers.size()) throw CoreError{LAMIVEX_BAD_INDEX};
    const LayerRecord& layer = file.layers[static_cast<size_t>(index)];
    size_t at = layer.channels.size();
    for (size_t k = 0; k < layer.channels.size(); ++k)
        if (layer.channels[k].id == -2) at = k;
    *maskRect = lvx::RECT{};
    if (at == layer.channels.size()) return;
    // Planned as for the layer's pixels, so the plane is found exactly where a decode of the layer
    // finds it; the planes before it must be intact.
    const ImagePlan plan = PlanImage(SelectImage(index), PixelLayout{false, true});
    if (plan.failure != 0 || plan.count <= at) Damaged("the channel data runs past the end of the file", index);
    for (size_t k = 0; k <= at; ++k)
        if (plan.planes[k].failure != 0) Damaged("the channel data runs past the end of the file", index);
    const PlanePlan& mask = plan.planes[at];
    const int64_t area = Area(mask.rect);
    if (area == 0) return;
    if (buffer == nullptr || static_cast<uint64_t>(area) > bufferSize) throw CoreError{LAMIVEX_UNSUPPORTED};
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
void ImageDecoder::DecodePlain(const ImagePlan& plan, uint8_t* buffer, uint32_t bufferSize) const {
    const lvx::RECT& rect = plan.rect;
    const int32_t where = plan.layer ? static_cast<int32_t>(plan.layer - file.layers.data()) : CoreError::kMergedImage;
    if (bufferSize != 0) std::memset(buffer, 0xFF, bufferSize);
    if (plan.failure != 0) Damaged("the channel data runs past the end of the file", where);
    for (size_t k = 0; k < plan.count; ++k) {
        const PlanePlan& p = plan.planes[k];
        if (p.role == PlaneRole::kSkip) {
            lvx::Sleep(0);
            continue;
        }
        if (p.failure != 0) Damaged("the channel data runs past the end of the file", where);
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

void ImageDecoder::DecodePlane(const PlanePlan& p) const {
    // The scratch buffer was sized at open for every plane of the document; this only guards that
    // promise.
    const int64_t w = Width(p.rect), h = Height(p.rect);
    if (w > 0 && h > 0 && static_cast<uint64_t>(w * h) > decomp.BufferSize()) throw CoreError{LAMIVEX_GENERIC_ERROR};
    try {
        switch (p.compression) {
            case Compression::kRaw:
                decomp.DecodeRaw(p.data, p.rect);
                break;
            case Compression::kRle:
                if (p.countBytes == 2) {
                    decomp.DecodeRle(p.counts, p.data, p.rect, CZanReader(Reader().Start(), p.limit));
                    break;
                }
                [[fallthrough]];
            default:
                // 8-bit planes only reach here: their native samples are their bytes.
                if (w > 0 && h > 0) DecodeNative(p, decomp.GetBuffer());
        }
    } catch (CoreError& e) {
        e.layer = p.layer;
        throw;
    }
}

void ImageDecoder::WritePlane(uint8_t* buffer, const uint8_t* plane, const PlanePlan& p, const lvx::RECT& bounds,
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

void ImageDecoder::ApplyMaskOutside(uint8_t* buffer, const lvx::RECT& bounds, const lvx::RECT& maskRect,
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

uint64_t ImageDecoder::NativeBytes(const lvx::RECT& rect) const {
    return NativeRowBytes(Width(rect), file.header.depth) * static_cast<uint64_t>(std::max<int64_t>(Height(rect), 0));
}

void ImageDecoder::DecodeNative(const PlanePlan& p, uint8_t* out) const {
    const int64_t w = Width(p.rect), h = Height(p.rect);
    if (w <= 0 || h <= 0) return;
    const int depth = p.depth;
    const uint64_t rowBytes = StoredRowBytes(w, depth), nativeRow = NativeRowBytes(w, depth);
    const auto rows = static_cast<uint64_t>(h);
    const auto fail = [&](int32_t code, const char* what) {
        CoreError e{code, what, p.layer};
        e.channel = p.id;
        throw e;
    };
    if (p.failure != 0) fail(LAMIVEX_OUT_OF_FILE, "the channel data runs past the end of the file");
    // 1-bit rows are unpacked from a stored row of their own; wider samples are turned around in place.
    std::vector<uint8_t> packed(depth == 1 ? rowBytes : 0);
    switch (p.compression) {
        case Compression::kRaw:
            for (uint64_t y = 0; y < rows; ++y)
                ToNative(p.data + y * rowBytes, out + y * nativeRow, static_cast<uint64_t>(w), depth);
            return;
        case Compression::kRle: {
            const CZanReader bounded(Reader().Start(), p.limit);
            const uint8_t* next = p.data;
            CZanBytes row;
            for (uint64_t y = 0; y < rows; ++y) {
                if (!bounded.Take(next, p.RowCount(y), row)) {
                    try {
                        ThrowUnreadableRow(bounded, next, p.RowCount(y));
                    } catch (CoreError& e) {
                        e.layer = p.layer;
                        e.channel = p.id;
                        throw;
                    }
                }
                uint8_t* into = depth == 1 ? packed.data() : out + y * nativeRow;
                try {
                    CZanPsdDecomp::DecodeRow(row.Data(), row.Size(), static_cast<int64_t>(rowBytes), into);
                } catch (const CoreError&) {
                    fail(LAMIVEX_CORRUPT_RLE, "corrupt run-length data");
                }
                ToNative(into, out + y * nativeRow, static_cast<uint64_t>(w), depth);
                next += row.Size();
            }
            return;
        }
        default:
            break;
    }
    if (inflater == nullptr) {
        CoreError e{LAMIVEX_COMPRESSION, nullptr, p.layer, 0, 0, static_cast<uint32_t>(p.compression)};
        e.channel = p.id;
        throw e;
    }
    if (p.compression == Compression::kZipPredicted && depth == 1)
        fail(LAMIVEX_COMPRESSION, "ZIP data with prediction at 1 bit a pixel");
    // The stream holds this plane alone, or (the merged image) all planes one after another.
    const uint64_t plane = rowBytes * rows, total = plane * p.parts;
    std::vector<uint8_t> whole;
    uint8_t* into = out;
    if (p.parts != 1 || depth == 1) {
        whole.resize(total);
        into = whole.data();
    }
    bool damaged = false;
    const uint64_t got = inflater->Inflate(p.data, p.size, into, total, &damaged);
    if (damaged) fail(LAMIVEX_CORRUPT_ZIP, "the ZIP data is damaged");
    if (got != total) {
        CoreError e{LAMIVEX_CORRUPT_ZIP, got > total ? "the ZIP data inflates to more bytes than the plane"
                                                     : "the ZIP data inflates to fewer bytes than the plane",
                    p.layer};
        e.end = got;
        e.expected = total;
        e.channel = p.id;
        throw e;
    }
    const uint8_t* mine = into + plane * p.part;
    if (p.compression == Compression::kZipPredicted) {
        // Its samples come out native.
        std::vector<uint8_t> scratch(depth == 32 ? static_cast<size_t>(w) * 4 : 0);
        UndoPrediction(into, static_cast<uint64_t>(w), rows * p.parts, depth, scratch.data());
        if (mine != out) std::memcpy(out, mine, static_cast<size_t>(plane));
        return;
    }
    for (uint64_t y = 0; y < rows; ++y)
        ToNative(mine + y * rowBytes, out + y * nativeRow, static_cast<uint64_t>(w), depth);
}
