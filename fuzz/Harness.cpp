#include "Harness.h"

#include <set>
#include <vector>

#include "HarnessStore.h"
#include "lamivex.h"

namespace {

const std::set<int32_t> kOpenCodes = {0, 1, 100, 301, 303, 305, 306, 307, 308};
const std::set<int32_t> kImageCodes = {0, 1, 301, 303, 310, 311};

}  // namespace

std::string ExerciseDocument(const uint8_t* data, size_t size, uint64_t maxPixels) {
    if (!Store(data, size)) return "cannot store the input";
    const int32_t maxDimension = MaxDimensionOf(data, size);
    Lamivex_Close();
    const int32_t opened = Lamivex_Open(MemoryFilePath().c_str(), maxDimension, 0);
    if (!kOpenCodes.count(opened)) return "Lamivex_Open gave " + std::to_string(opened);
    if (opened != LAMIVEX_OK) {
        if (Lamivex_GetLayerCount() != LAMIVEX_NOT_OPEN) return "a failed open left a document";
        return "";
    }
    const int32_t layers = Lamivex_GetLayerCount();
    if (layers < 0 || layers > 32767) return "layer count " + std::to_string(layers);
    std::vector<uint8_t> buffer;
    for (int32_t i = -1; i <= layers; ++i) {
        ImageInfo info{};
        info.index = i;
        const int32_t described = Lamivex_GetImageInfo(&info);
        if (described != (i < layers ? LAMIVEX_OK : LAMIVEX_BAD_INDEX))
            return "Lamivex_GetImageInfo gave " + std::to_string(described);
        const int64_t w = int64_t{info.bounds.right} - info.bounds.left;
        const int64_t h = int64_t{info.bounds.bottom} - info.bounds.top;
        const bool fits = w >= 0 && h >= 0 && (w == 0 || h <= static_cast<int64_t>(maxPixels) / w);
        // A larger image gets a few kilobytes, which it must be refused.
        const size_t bytes = fits ? static_cast<size_t>(w * h * 4) : 4096;
        buffer.assign(bytes, 0);
        LamivexRect rect{};
        const int32_t decoded = Lamivex_GetImage(i, buffer.data(), static_cast<uint32_t>(bytes), &rect);
        if (!kImageCodes.count(decoded)) return "Lamivex_GetImage gave " + std::to_string(decoded);
        if (i == layers && decoded != LAMIVEX_BAD_INDEX)
            return "index at the layer count gave " + std::to_string(decoded);
        if (decoded != LAMIVEX_OK) continue;
        if (!fits) return "an image larger than its buffer decoded";
        LamivexRect canvas{};
        ImageInfo whole{};
        whole.index = -1;
        Lamivex_GetImageInfo(&whole);
        canvas = whole.bounds;
        if (Lamivex_UnderScan(buffer.data(), &rect, &canvas) != &rect)
            return "Lamivex_UnderScan lost its rectangle";
        if (Lamivex_Minimize(buffer.data(), &rect) != &rect) return "Lamivex_Minimize lost its rectangle";
    }
    Lamivex_Close();
    if (Lamivex_GetLayerCount() != LAMIVEX_NOT_OPEN) return "Lamivex_Close left a document";
    return "";
}
