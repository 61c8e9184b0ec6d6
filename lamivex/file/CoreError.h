// What the core throws when a document cannot be read as asked: the result code, and what the document
// interface needs to say in words what and where. Thrown by value; every layer of the core throws it and
// each interface turns it into its codes in one place (exports/Exports.cpp, document/Failure.cpp).
#ifndef LAMIVEX_FILE_COREERROR_H
#define LAMIVEX_FILE_COREERROR_H

#include <cstdint>

struct CoreError {
    // Where it happened, when not in a layer record.
    static constexpr int32_t kNowhere = -1;
    static constexpr int32_t kMergedImage = -2;
    static constexpr int32_t kNoChannel = INT32_MIN;

    int32_t code;
    const char* part = nullptr;    // what was being read ("the mask data"), or what is wrong with it
    int32_t layer = kNowhere;      // the layer record it belongs to, or kMergedImage
    uint64_t end = 0;              // 303 for a read past the file: the offset the read had to reach;
                                   // 316: the bytes a row of buffers needs;
                                   // 315: the pixels asked for; ZIP data of the wrong size: what it gave
    uint64_t expected = 0;         // 315: the pixel budget; ZIP data of the wrong size: the plane's bytes
                                   // 316: the bytes they may take
    uint32_t value = 0;            // 314: the compression code met; 316: 1 when end counts the whole
                                   // canvas's buffers (a document drawn in one band), 0 a row's
    int32_t channel = kNoChannel;  // the channel id (a merged image's channel: its index)
};

#endif
