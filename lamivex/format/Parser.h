// The parse of a PSD or PSB file into a PsdFile, under the reading rules of the interface that asks.
#ifndef LAMIVEX_FORMAT_PARSER_H
#define LAMIVEX_FORMAT_PARSER_H

#include <cstdint>

#include "format/PsdFile.h"
#include "lamivex.h"

struct ParseRules {
    // The eight exports' reading (lamivex.h): the sections are located before the header is checked,
    // which must be version 1, 8-bit RGB, at most 23 channels and 30001 pixels a side; the layer records
    // are found by walking their blocks, the image resources until a block's signature is not "8BIM";
    // a layer channel compressed other than raw or run-length is refused (314, which they give as 1).
    // Otherwise the document interface's: PSD and PSB with their 8-byte lengths, every colour mode and
    // depth, records bounded by their extra data length, resources by their section's length, the
    // layers of the global Lr16, Lr32 and Layr blocks, ZIP channels, and every channel's data taken from
    // its stored length. The document interface checks the header itself, before the parse.
    bool exports = false;
    // Width and height above min(maxDimension as unsigned, the format's limit) are refused (306).
    int32_t maxDimension = -1;
    // The canvas and every plane (a layer's bounds, a mask's rectangle) must have at most this many
    // pixels (315, before anything is allocated for them).
    uint64_t maxPixels = LAMIVEX_MAX_PLANE_AREA;
};

// Parses the bytes file.reader views into file, step by step, so that after a failure what was read so
// far can still name where it failed. Throws CoreError; std::bad_alloc when memory runs out.
void ParsePsd(PsdFile& file, const ParseRules& rules);

#endif
