#include "decode/PlaneRows.h"

#include <algorithm>

#include "decode/PixelMath.h"
#include "decode/PsdDecomp.h"
#include "file/CoreError.h"
#include "lamivex.h"

PlaneRows::PlaneRows(const PlanePlan& plane, const ImageDecoder& decoder)
    : plane(plane),
      file(decoder.Reader().Start(), std::min(plane.limit, decoder.Reader().Size())),
      width(::Width(plane.rect)),
      next(plane.rect.top),
      stored(plane.data) {
    if (plane.compression < Compression::kZip || width <= 0) return;
    row.reset(new uint8_t[static_cast<size_t>(decoder.NativeBytes(plane.rect))]);
    decoder.DecodeNative(plane, row.get());
    this->plane.data = row.get();
    this->plane.compression = Compression::kRaw;
    this->plane.rle = false;
}

const uint8_t* PlaneRows::Row(int64_t y) {
    if (!plane.rle) return plane.data + (y - plane.rect.top) * width;
    if (!row) row.reset(new uint8_t[static_cast<size_t>(width)]);
    CZanBytes bytes;
    for (;;) {
        const uint64_t count = plane.RowCount(static_cast<uint64_t>(next - plane.rect.top));
        if (!file.Take(stored, count, bytes)) throw CoreError{LAMIVEX_CORRUPT_RLE};
        stored += count;
        if (next++ == y) break;
    }
    CZanPsdDecomp::DecodeRow(bytes.Data(), bytes.Size(), width, row.get());
    return row.get();
}
