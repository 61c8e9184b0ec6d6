// Paths as a layer's vector mask stores them ("vmsk", "vsms"): a version, flags, then 26-byte path
// records: fill rule records, subpath length records (each followed by its knots) and Bezier knots whose
// points are fractions of the canvas (8.24 fixed point, y before x). Subpaths are grouped into the
// components Photoshop combines with its path operations: a length record with an operation of -1
// continues the component before it.
#ifndef LAMIVEX_FORMAT_PATHRECORDS_H
#define LAMIVEX_FORMAT_PATHRECORDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "file/ZanReader.h"

namespace psd {

struct PathPoint {
    double x;
    double y;
};

// A Bezier knot: the control point before the anchor, the anchor, the control point after it; in
// canvas pixels.
struct PathKnot {
    PathPoint before;
    PathPoint anchor;
    PathPoint after;
};

struct Subpath {
    bool closed = true;
    std::vector<PathKnot> knots;
};

// How a component goes onto the shape built from the components before it.
enum class PathOperation : int8_t {
    kExclude = 0,    // exclude overlapping shapes (xor)
    kCombine = 1,    // combine (union)
    kSubtract = 2,   // subtract the front shape
    kIntersect = 3,  // intersect
};

struct PathComponent {
    PathOperation operation = PathOperation::kCombine;
    std::vector<Subpath> subpaths;
};

struct VectorPath {
    // The vector mask's flags.
    bool inverted = false;
    bool unlinked = false;
    bool disabled = false;
    // The initial fill rule record: the shape starts as everything instead of nothing.
    bool startsFull = false;
    std::vector<PathComponent> components;
    size_t knotCount = 0;
    // A damaged or unknown record: what was wrong. The records before it are kept.
    std::string failure;
};

// Reads a vector mask block (version 3, flags, records) for a canvas of width x height pixels. Knots
// are bounded by the block: at most one per 26 bytes.
VectorPath ReadVectorMask(const CZanBytes& block, uint32_t width, uint32_t height);

// Reads path records alone, from offset at to the end of bytes (a saved path resource has no header).
VectorPath ReadPathRecords(const CZanBytes& bytes, uint64_t at, uint32_t width, uint32_t height);

}  // namespace psd

#endif
