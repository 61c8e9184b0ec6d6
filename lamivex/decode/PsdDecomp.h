// Decoding of one channel plane (raw or run-length) into the process-wide scratch buffer.
#ifndef LAMIVEX_PSDDECOMP_H
#define LAMIVEX_PSDDECOMP_H

#include <cstddef>
#include <cstdint>

#include "file/ZanReader.h"
#include "lvx/Rect.h"

// The bytes that receive decoded planes: it only grows, and calloc gives zeroed pages without touching
// them, so a large buffer costs memory only where planes are actually decoded.
class CZanScratch {
  public:
    CZanScratch() = default;
    ~CZanScratch();
    CZanScratch(const CZanScratch&) = delete;
    CZanScratch& operator=(const CZanScratch&) = delete;

    // Grows to wanted bytes if smaller; added bytes are 0. Throws std::bad_alloc when the memory cannot
    // be had (the buffer keeps its old size and content).
    void Grow(size_t wanted);

    uint8_t* bytes = nullptr;
    size_t size = 0;
};

class CZanPsdDecomp {
  public:
    // Decodes into the process-wide scratch buffer, which the eight exports share (created empty when
    // the library is loaded, freed when it is unloaded).
    CZanPsdDecomp();
    // Decodes into scratch, which must outlive this object: a document of its own.
    explicit CZanPsdDecomp(CZanScratch& scratch) : scratch(&scratch) {}
    virtual ~CZanPsdDecomp() = default;

    // First byte of the scratch buffer. Throws std::out_of_range while the buffer is empty.
    uint8_t* GetBuffer() const;

    // Grows the scratch buffer to max(area, 1) bytes if it is smaller; added bytes are 0. Never shrinks.
    // Throws std::bad_alloc when the memory cannot be had (the buffer keeps its old size and content).
    void SetBufferSize(int64_t area);

    // Current size of the scratch buffer in bytes.
    size_t BufferSize() const { return scratch->size; }

    // Decodes the run-length plane of rect into the scratch buffer: counts holds one unsigned 16-bit
    // stored byte count per row (the caller has proven the table inside the file), and the rows follow
    // one another from rows on. Each row's stored bytes are proven inside file before they are read.
    // Throws CoreError 310 when a row does not decode to exactly the plane's width, when a
    // run reaches past its row's stored end, or when a row's bytes reach past the file.
    void DecodeRle(const CZanBytes& counts, const uint8_t* rows, const lvx::RECT& rect,
                   const CZanReader& file) const;

    // Decodes one run-length row of count stored bytes into width bytes at out. Throws
    // CoreError 310 when the row does not come out at exactly width bytes or a run reaches
    // past the row's stored end. The caller guarantees that the count bytes lie inside the file.
    static void DecodeRow(const uint8_t* in, size_t count, int64_t width, uint8_t* out);

    // Copies the raw plane of rect from plane into the scratch buffer. The caller has proven the plane's
    // bytes inside the file.
    void DecodeRaw(const uint8_t* plane, const lvx::RECT& rect) const;

  private:
    CZanScratch* scratch;
};

#endif
