// BitBlt and AlphaBlend: block transfers between two contexts, clipped to both surfaces.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Blend.h"
#include "BlockClip.h"
#include "HandleTable.h"
#include "PixelFormat.h"
#include "lvx/gdi.h"

using lvx::gdi::BlockClip;
using lvx::gdi::g_table;
using lvx::gdi::kPixelBytes;
using lvx::gdi::Slot;

namespace {

// The rows of a clipped block, in an order that reads every source row before it is written when
// source and target are the same memory (as memmove does): the last row first when the target lies
// after the source, the first row first otherwise. Within a row the callers keep that order
// themselves (memmove, blendRow).
struct BlockWalk {
    uint8_t* dst;          // first pixel of the first target row in walking order
    const uint8_t* src;    // its source pixel
    ptrdiff_t dstRowStep;  // from one row to the next in walking order
    ptrdiff_t srcRowStep;
    int64_t columns;
    int64_t rows;

    BlockWalk(const Slot& target, int32_t x, int32_t y, const Slot& source, int32_t xSrc, int32_t ySrc,
              const BlockClip& c) {
        dst = target.pixels + (y + c.j0) * target.stride + (x + c.i0) * kPixelBytes;
        src = source.pixels + (ySrc + c.j0) * source.stride + (xSrc + c.i0) * kPixelBytes;
        columns = c.i1 - c.i0;
        rows = c.j1 - c.j0;
        dstRowStep = target.stride;
        srcRowStep = source.stride;
        if (dst > src) {
            dst += (rows - 1) * target.stride;
            src += (rows - 1) * source.stride;
            dstRowStep = -dstRowStep;
            srcRowStep = -srcRowStep;
        }
    }
};

// Blends one row of `columns` pixels. The row kernels read each 16-byte group of source before they
// write that group of target, so a row that overlaps its own source (a block moved sideways on one
// surface) is blended through a copy of its source, a segment at a time, in an order in which no
// segment's source has been written yet.
void blendRow(uint8_t* dst, const uint8_t* src, size_t columns, uint32_t alpha, bool premultiplied) {
    const auto blend = [&](uint8_t* d, const uint8_t* s, size_t n) {
        if (premultiplied)
            lvx::gdi::blendRowPremultiplied(d, s, n, alpha);
        else
            lvx::gdi::blendRowConstant(d, s, n * kPixelBytes, alpha);
    };
    const size_t bytes = columns * kPixelBytes;
    // Compared as integers: the two rows may lie in different allocations.
    const uintptr_t d = reinterpret_cast<uintptr_t>(dst), s = reinterpret_cast<uintptr_t>(src);
    if (d == s || d + bytes <= s || s + bytes <= d) {
        blend(dst, src, columns);
        return;
    }
    constexpr size_t kSegment = 256;
    uint8_t copy[kSegment * kPixelBytes];
    for (size_t done = 0; done < columns;) {
        const size_t n = std::min(kSegment, columns - done);
        // Ascending when the target lies before the source, descending otherwise.
        const size_t first = d < s ? done : columns - done - n;
        std::memcpy(copy, src + first * kPixelBytes, n * kPixelBytes);
        blend(dst + first * kPixelBytes, copy, n);
        done += n;
    }
}

Slot* findDc(HDC dc) {
    Slot* slot = g_table.find(dc);
    return slot != nullptr && slot->isDc() ? slot : nullptr;
}

}  // namespace

BOOL BitBlt(HDC dst, int32_t x, int32_t y, int32_t w, int32_t h, HDC src, int32_t xSrc, int32_t ySrc,
            uint32_t rop) {
    Slot* target = findDc(dst);
    const Slot* source = findDc(src);
    if (target == nullptr || source == nullptr || target->readOnly) return FALSE;
    if (rop != SRCCOPY || w < 0 || h < 0) return FALSE;
    const BlockClip c =
        BlockClip::of(w, h, xSrc, ySrc, source->width, source->height, x, y, target->width, target->height);
    if (c.empty()) return TRUE;
    BlockWalk walk(*target, x, y, *source, xSrc, ySrc, c);
    // Whole rows at once: memmove copes with a row that overlaps its own source.
    const size_t rowBytes = static_cast<size_t>(walk.columns) * kPixelBytes;
    for (int64_t r = 0; r < walk.rows; ++r) {
        std::memmove(walk.dst, walk.src, rowBytes);
        walk.dst += walk.dstRowStep;
        walk.src += walk.srcRowStep;
    }
    return TRUE;
}

BOOL AlphaBlend(HDC dst, int32_t xDst, int32_t yDst, int32_t wDst, int32_t hDst, HDC src, int32_t xSrc,
                int32_t ySrc, int32_t wSrc, int32_t hSrc, uint32_t blend) {
    const uint32_t blendOp = blend & 0xFF;
    const uint32_t blendFlags = (blend >> 8) & 0xFF;
    const uint32_t alpha = (blend >> 16) & 0xFF;
    const uint32_t alphaFormat = blend >> 24;
    // Only AC_SRC_OVER with flags 0 and the two documented alpha formats mean anything; any other
    // value (0xFF in byte 3, say) is refused rather than guessed at.
    if (blendOp != AC_SRC_OVER || blendFlags != 0) return FALSE;
    if (alphaFormat != 0 && alphaFormat != AC_SRC_ALPHA) return FALSE;
    Slot* target = findDc(dst);
    const Slot* source = findDc(src);
    if (target == nullptr || source == nullptr || target->readOnly) return FALSE;
    if (wDst < 0 || hDst < 0 || wDst != wSrc || hDst != hSrc) return FALSE;
    const BlockClip c = BlockClip::of(wSrc, hSrc, xSrc, ySrc, source->width, source->height, xDst, yDst,
                                      target->width, target->height);
    if (c.empty()) return TRUE;
    BlockWalk walk(*target, xDst, yDst, *source, xSrc, ySrc, c);
    const size_t columns = static_cast<size_t>(walk.columns);
    for (int64_t r = 0; r < walk.rows; ++r) {
        blendRow(walk.dst, walk.src, columns, alpha, alphaFormat == AC_SRC_ALPHA);
        walk.dst += walk.dstRowStep;
        walk.src += walk.srcRowStep;
    }
    return TRUE;
}
