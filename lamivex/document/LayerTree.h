// The layers as the document interface shows them: the layer records without the end markers of
// groups, each with its place in the tree, its full name in UTF-8, its kind and what its additional
// information blocks say.
#ifndef LAMIVEX_LAYERTREE_H
#define LAMIVEX_LAYERTREE_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/LayerRecord.h"
#include "lamivexdoc.h"

struct TreeLayer {
    LamivexLayer info;  // its name stays null: the document hands out name below
    std::string name;
};

// What a record is in the tree, from its section divider block.
enum class Divider : uint8_t { kNone, kOpenFolder, kClosedFolder, kEndMarker };
Divider DividerOf(const LayerRecord& record);

// The full name of a record in UTF-8: its Unicode name block, else its stored name.
std::string LayerName(const LayerRecord& record);

// Builds the tree from the records in file order. A folder record closes the group that the last
// unclosed end marker opened; a folder without one is an empty group, and an end marker never closed
// leaves its layers to the group around it (files with unbalanced dividers exist).
std::vector<TreeLayer> BuildLayerTree(const std::vector<LayerRecord>& records);

// The document index of record r, or -1 when it is an end marker (or beyond the records).
int32_t TreeIndexOfRecord(const std::vector<LayerRecord>& records, int32_t r);

#endif
