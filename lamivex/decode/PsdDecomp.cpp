#include "decode/PsdDecomp.h"

#include "decode/VectorMoves.h"
#include "file/CoreError.h"
#include "file/ZanReader.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

constexpr int32_t kCorruptRle = 310;

CZanScratch processScratch;

}  // namespace

CZanScratch::~CZanScratch() {
    std::free(bytes);
}

void CZanScratch::Grow(size_t wanted) {
    if (wanted <= size) return;
    auto* grown = static_cast<uint8_t*>(std::calloc(wanted, 1));
    if (grown == nullptr) throw std::bad_alloc();
    if (size != 0) std::memcpy(grown, bytes, size);
    std::free(bytes);
    bytes = grown;
    size = wanted;
}

CZanPsdDecomp::CZanPsdDecomp() : scratch(&processScratch) {}

// Where this buffer stands, the library's Windows build kept a std::vector<uint8_t> read with at(); an
// empty one threw std::out_of_range with the text of Microsoft's C++ library, "invalid vector<T>
// subscript". The same exception with the same text is thrown here, so a caller that catches it or logs
// what() meets what it met there (Lamivex_GetImage turns it into 301).
uint8_t* CZanPsdDecomp::GetBuffer() const {
    if (scratch->size == 0) throw std::out_of_range("invalid vector<T> subscript");
    return scratch->bytes;
}

void CZanPsdDecomp::SetBufferSize(int64_t area) {
    scratch->Grow(static_cast<size_t>(area < 1 ? 1 : area));
}

void CZanPsdDecomp::DecodeRow(const uint8_t* in, size_t count, int64_t width, uint8_t* out) {
    // Runs are short (a literal is at most 128 bytes, a repeat at most 128), so calls to memcpy and
    // memset would cost more than the moves; the vector moves may overrun a run but never the row's
    // stored bytes (reads) nor its width (writes).
    const uint8_t* end = in + count;
    // The next row of the plane follows this one; asking for it now overlaps its fetch with this row's
    // work. Prefetches never fault, so the hint may reach past the file.
    for (size_t k = 0; k < count; k += 64)
        vec::Prefetch(end + k);
    int64_t written = 0;
    while (in < end) {
        const uint8_t h = *in++;
        if (h < 128) {
            const int64_t n = int64_t{h} + 1;
            // A literal that would take bytes of the next row is as corrupt as one that overflows.
            if (written + n > width || n > end - in) throw CoreError{kCorruptRle};
            vec::CopyRun(out, in, static_cast<size_t>(n), static_cast<size_t>(end - in),
                         static_cast<size_t>(width - written));
            in += n;
            out += n;
            written += n;
        } else if (h == 128) {
            break;
        } else {
            const int64_t n = 257 - int64_t{h};
            if (written + n > width || in == end) throw CoreError{kCorruptRle};
            vec::FillRun(out, *in, static_cast<size_t>(n), static_cast<size_t>(width - written));
            in += 1;
            out += n;
            written += n;
        }
    }
    if (written != width) throw CoreError{kCorruptRle};
}

void CZanPsdDecomp::DecodeRle(const CZanBytes& counts, const uint8_t* rows, const lvx::RECT& rect,
                              const CZanReader& file) const {
    uint8_t* out = GetBuffer();
    const int64_t width = int64_t{rect.right} - rect.left;
    const int64_t height = int64_t{rect.bottom} - rect.top;
    if (height <= 0) return;
    assert(counts.Size() == 2 * static_cast<uint64_t>(height));

    // A damaged count is corrupt data, not a reason to read past the mapping: each row's stored bytes
    // are proven inside the file before they are decoded.
    CZanBytes row;
    const uint8_t* next = rows;
    for (int64_t y = 0; y < height; ++y) {
        if (!file.Take(next, counts.Be16(2 * static_cast<uint64_t>(y)), row))
            throw CoreError{kCorruptRle};
        DecodeRow(row.Data(), row.Size(), width, out);
        out += width;
        next += row.Size();
    }
}

void CZanPsdDecomp::DecodeRaw(const uint8_t* plane, const lvx::RECT& rect) const {
    uint8_t* out = GetBuffer();
    const int64_t width = int64_t{rect.right} - rect.left;
    const int64_t height = int64_t{rect.bottom} - rect.top;
    // Two negative extents must not multiply into a positive size.
    if (width > 0 && height > 0) std::memcpy(out, plane, static_cast<size_t>(width * height));
}
