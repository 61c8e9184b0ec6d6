// The one bounded reader over the mapped file. Every multi-byte field the library reads from a file
// goes through it: a range of bytes is first proven to lie inside the view (CZanReader::Take), and only
// such a proven range (CZanBytes) reads big-endian numbers, at offsets inside itself. The proof is one
// overflow-free comparison per range, so a table of row counts costs one check, not one per entry.
#ifndef LAMIVEX_ZANREADER_H
#define LAMIVEX_ZANREADER_H

#include <cassert>
#include <cstdint>

#include "lvx/Rect.h"

// Big-endian fields at p, for bytes known to be readable: a proven range (CZanBytes reads through these)
// or the caller's own memory, never the file unchecked.
inline uint32_t LoadBe32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
// Stored as top, left, bottom, right, each a signed 32-bit number.
inline lvx::RECT LoadRect(const uint8_t* p) {
    auto field = [&](int i) { return static_cast<int32_t>(LoadBe32(p + i)); };
    return lvx::RECT{field(4), field(0), field(12), field(8)};
}

// Bytes proven to lie inside a reader's view. Reads at offsets inside the range need no further check;
// the offsets are the caller's loop bounds, asserted in debug builds.
class CZanBytes {
  public:
    CZanBytes() = default;

    const uint8_t* Data() const { return data; }
    uint64_t Size() const { return size; }

    uint8_t At(uint64_t at) const {
        assert(at < size);
        return data[at];
    }
    uint16_t Be16(uint64_t at) const {
        assert(at <= size && size - at >= 2);
        return static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
    }
    uint32_t Be32(uint64_t at) const {
        assert(at <= size && size - at >= 4);
        return LoadBe32(data + at);
    }
    // Stored as top, left, bottom, right, each a signed 32-bit number.
    lvx::RECT Rect(uint64_t at) const {
        assert(at <= size && size - at >= 16);
        return LoadRect(data + at);
    }

  private:
    friend class CZanReader;
    CZanBytes(const uint8_t* data, uint64_t size) : data(data), size(size) {}

    const uint8_t* data = nullptr;
    uint64_t size = 0;
};

// A view of size bytes from start: the mapped file, or a part of it that the caller has proven.
class CZanReader {
  public:
    CZanReader() = default;
    CZanReader(const uint8_t* start, uint64_t size) : start(start), size(size) {}

    const uint8_t* Start() const { return start; }
    uint64_t Size() const { return size; }

    // Addresses are compared as integers: a position computed from a damaged file is never formed as a
    // pointer outside the view, and comparing integers has no undefined cases.
    bool Contains(const uint8_t* position) const {
        const uint64_t at = Offset(position);
        return at < size;
    }
    // True and the bytes [position, position + length) when they lie inside the view.
    bool Take(const uint8_t* position, uint64_t length, CZanBytes& bytes) const {
        const uint64_t at = Offset(position);
        if (at > size || length > size - at) return false;
        bytes = CZanBytes(position, length);
        return true;
    }
    // The same for an offset from the start of the view.
    bool TakeAt(uint64_t at, uint64_t length, CZanBytes& bytes) const {
        if (at > size || length > size - at) return false;
        bytes = CZanBytes(start + at, length);
        return true;
    }

    // Offset of position from start; above size (so outside) for any position below start.
    uint64_t OffsetOf(const uint8_t* position) const { return Offset(position); }

  private:
    uint64_t Offset(const uint8_t* position) const {
        const auto p = reinterpret_cast<uintptr_t>(position);
        const auto s = reinterpret_cast<uintptr_t>(start);
        return p < s ? UINT64_MAX : static_cast<uint64_t>(p - s);
    }

    const uint8_t* start = nullptr;
    uint64_t size = 0;
};

#endif
