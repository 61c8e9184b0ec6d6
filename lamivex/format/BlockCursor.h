// A cursor over a block's bytes (proven inside the file): a read past the end sets failed and gives 0,
// so a parser reads its fields straight through and checks once. Big-endian, as the format stores them.
#ifndef LAMIVEX_FORMAT_BLOCKCURSOR_H
#define LAMIVEX_FORMAT_BLOCKCURSOR_H

#include <cstdint>
#include <cstring>

#include "file/ZanReader.h"

class BlockCursor {
  public:
    BlockCursor(const uint8_t* data, uint64_t size) : data(data), size(size) {}
    explicit BlockCursor(const CZanBytes& bytes) : BlockCursor(bytes.Data(), bytes.Size()) {}

    // Whether n more bytes can be read (never after a failed read).
    bool Has(uint64_t n) const { return !failed && size - at >= n; }
    uint8_t U8() { return Has(1) ? data[at++] : Fail(); }
    uint16_t U16() {
        if (!Has(2)) return Fail();
        at += 2;
        return static_cast<uint16_t>(data[at - 2] << 8 | data[at - 1]);
    }
    int32_t S16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() {
        if (!Has(4)) return Fail();
        at += 4;
        return uint32_t{data[at - 4]} << 24 | uint32_t{data[at - 3]} << 16 | uint32_t{data[at - 2]} << 8 |
               data[at - 1];
    }
    double F32() {
        const uint32_t bits = U32();
        float v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // n bytes from here, or null (failed) when fewer remain.
    const uint8_t* Take(uint64_t n) {
        if (!Has(n)) {
            Fail();
            return nullptr;
        }
        at += n;
        return data + at - n;
    }
    uint64_t At() const { return at; }

    bool failed = false;

  private:
    uint8_t Fail() {
        failed = true;
        return 0;
    }
    const uint8_t* data;
    uint64_t size;
    uint64_t at = 0;
};

#endif
