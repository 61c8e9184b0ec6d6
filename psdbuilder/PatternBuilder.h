// The document's pattern blocks ("Patt") as bytes: each pattern its length, then version 1, the image
// mode, the size, a name, the identifier, and the channels as a virtual memory array list.
#ifndef LAMIVEX_PATTERNBUILDER_H
#define LAMIVEX_PATTERNBUILDER_H

#include <string>
#include <vector>

#include "PsdBuilder.h"

namespace psdtest {

struct PatternSpec {
    std::string id;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width x height, straight
    bool alpha = false;         // store the transparency as a fourth channel
    bool rle = false;           // run-length channels, else raw
};

// One pattern, without its length.
Bytes PatternBytes(const PatternSpec& pattern);
// The data of a "Patt" block: each pattern after its length, padded to 4.
Bytes PatternsData(const std::vector<Bytes>& patterns);

}  // namespace psdtest

#endif
