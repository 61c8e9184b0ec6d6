// The rows of one planned 8-bit plane, read where the compositor needs them: from the plane's top down,
// each row's stored bytes proven inside the file before they are read. Rows above the first one asked
// for are stepped over without being decoded, rows below the last one are never read. A ZIP plane
// cannot be read a row at a time: it is inflated whole, once.
#ifndef LAMIVEX_DECODE_PLANEROWS_H
#define LAMIVEX_DECODE_PLANEROWS_H

#include <cstdint>
#include <memory>

#include "decode/ImageDecoder.h"
#include "decode/ImagePlan.h"
#include "file/ZanReader.h"

class PlaneRows {
  public:
    // plane was planned without failure (a run-length table proven, or every raw byte) by decoder.
    // Throws CoreError for a ZIP plane that does not inflate; std::bad_alloc.
    PlaneRows(const PlanePlan& plane, const ImageDecoder& decoder);

    const lvx::RECT& Rect() const { return plane.rect; }
    int64_t Width() const { return width; }

    // Row y of the plane, which lies inside its rectangle, not above a row asked for before: raw rows
    // where they lie in the file, run-length rows decoded into a row of this object's, valid until the
    // next call. Throws CoreError 310 for corrupt data or rows that run past the plane's data.
    const uint8_t* Row(int64_t y);

  private:
    PlanePlan plane;
    CZanReader file;  // the file up to the plane's limit
    int64_t width;
    int64_t next;           // the run-length row that next points at
    const uint8_t* stored;  // its stored bytes
    // The decoded row, left uninitialised: a damaged width of a billion pixels costs memory only as far
    // as a row actually decodes. A ZIP plane's every row.
    std::unique_ptr<uint8_t[]> row;
};

#endif
