// What the decode routes need to know about one image, worked out once per request and proven against
// the file: for every stored channel in order, its role, byte lane, compression, rectangle and where its
// stored bytes lie; for the merged image, its row-count table; whether an enabled user mask takes part.
// The plane-by-plane route walks the plan and stops where it records a failure; the banded route takes
// only intact plans.
#ifndef LAMIVEX_DECODE_IMAGEPLAN_H
#define LAMIVEX_DECODE_IMAGEPLAN_H

#include <cstddef>
#include <cstdint>

#include "file/ZanReader.h"
#include "format/LayerRecord.h"
#include "format/PsdFile.h"
#include "lvx/Rect.h"

enum class PlaneRole : uint8_t {
    kSkip,        // below -2, or an extra channel of the merged image that does not take part: never read
    kDecodeOnly,  // decoded for its errors only (unknown ids, disabled masks, lanes written again later)
    kLane,        // the last plane of a colour lane, or of alpha when no mask takes part
    kAlpha,       // transparency while an enabled mask takes part: applied in list order with the masks
    kMask         // enabled user mask
};

struct PlanePlan {
    int16_t id;  // channel id; the merged image's channels are 0, 1, 2 and then -1 for every further one
    PlaneRole role;
    uint8_t lane;  // byte lane of the planes of channels -1 to 2 in the pixel layout asked for
    Compression compression;
    bool rle;             // compression is kRle
    uint8_t countBytes;   // run-length: bytes of a row's stored count (2, or 4 in a PSB file)
    uint8_t depth;        // bits per sample
    int32_t failure;      // 0, or the code met at this plane before it is decoded (303)
    int32_t layer;        // the layer record, or CoreError::kMergedImage
    uint64_t at;          // layers: offset of its compression code in the file
    uint64_t limit;       // one past the last byte its data may take (its stored length, or the file)
    lvx::RECT rect;       // the plane's rectangle
    CZanBytes counts;     // run-length: the row byte counts, proven inside the file
    const uint8_t* data;  // run-length: the first row's stored bytes; raw: the plane, proven; ZIP: the stream
    uint64_t size;        // ZIP: the stream's bytes, proven
    uint32_t part;        // ZIP data of the merged image: this plane's place among the planes of its stream
    uint32_t parts;       // ... and their number (1 for a layer's plane)

    // The stored byte count of run-length row y (from the plane's top).
    uint32_t RowCount(uint64_t y) const {
        return countBytes == 4 ? counts.Be32(4 * y) : counts.Be16(2 * y);
    }
};

struct ImagePlan {
    lvx::RECT rect;
    const LayerRecord* layer;  // null for the merged image; its mask describes the user mask
    int32_t failure;           // 0, or the code met before the first plane (the merged image's header)
    // Planned planes: every channel, or those up to and including the first that cannot be decoded
    // (a failure, or run-length rows that run past the file, which the decoder reports as corrupt).
    size_t count;
    size_t channels;  // channels of the image
    PlanePlan* planes;
    bool applyMask;  // the layer's user mask acts on alpha: enabled, and not left out by the caller
    bool maskMode;   // a user mask plane that acts takes part
    // Every channel is planned and every stored byte of every plane read lies in the file (run-length:
    // the table and all rows): planning stops at the first plane for which that fails.
    bool intact;
};

#endif
