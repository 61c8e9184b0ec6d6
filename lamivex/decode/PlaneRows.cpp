#include "decode/PlaneRows.h"

#include "decode/PixelMath.h"
#include "decode/PsdDecomp.h"
#include "lamivex.h"

PlaneRows::PlaneRows(const PlanePlan& plane, const CZanReader& file)
    : plane(plane), file(&file), width(::Width(plane.rect)), next(plane.rect.top), stored(plane.data) {}

const uint8_t* PlaneRows::Row(int64_t y) {
    if (!plane.rle) return plane.data + (y - plane.rect.top) * width;
    if (!row) row.reset(new uint8_t[static_cast<size_t>(width)]);
    CZanBytes bytes;
    for (;;) {
        const uint64_t count = plane.counts.Be16(2 * static_cast<uint64_t>(next - plane.rect.top));
        if (!file->Take(stored, count, bytes))
            throw CZanPsdDecomp::CZanPsdDecompException{LAMIVEX_CORRUPT_RLE};
        stored += count;
        if (next++ == y) break;
    }
    CZanPsdDecomp::DecodeRow(bytes.Data(), bytes.Size(), width, row.get());
    return row.get();
}
