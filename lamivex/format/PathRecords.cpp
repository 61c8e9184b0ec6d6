#include "format/PathRecords.h"

namespace psd {

namespace {

constexpr uint64_t kRecordBytes = 26;

enum Selector : uint16_t {
    kClosedLength = 0,
    kClosedLinked = 1,
    kClosedUnlinked = 2,
    kOpenLength = 3,
    kOpenLinked = 4,
    kOpenUnlinked = 5,
    kFillRule = 6,
    kClipboard = 7,
    kInitialFill = 8,
};

// 8.24 fixed point, signed.
double Fixed(const CZanBytes& b, uint64_t at) {
    return static_cast<int32_t>(b.Be32(at)) / 16777216.0;
}

PathPoint Point(const CZanBytes& b, uint64_t at, double width, double height) {
    return PathPoint{Fixed(b, at + 4) * width, Fixed(b, at) * height};
}

}  // namespace

VectorPath ReadPathRecords(const CZanBytes& b, uint64_t at, uint32_t width, uint32_t height) {
    VectorPath path;
    const double w = width, h = height;
    Subpath* open = nullptr;  // the subpath whose knots come next
    uint64_t knotsLeft = 0;
    for (; at <= b.Size() && b.Size() - at >= kRecordBytes; at += kRecordBytes) {
        const uint16_t selector = b.Be16(at);
        const uint64_t r = at + 2;
        switch (selector) {
            case kClosedLength:
            case kOpenLength: {
                if (knotsLeft != 0) {
                    path.failure = "a subpath ends " + std::to_string(knotsLeft) + " knots before its count";
                    return path;
                }
                // The operation is a signed 16-bit number after the count; -1 continues the component.
                const auto op = static_cast<int16_t>(b.Be16(r + 2));
                if (op != -1 || path.components.empty()) {
                    PathComponent c;
                    c.operation =
                        op >= 0 && op <= 3 ? static_cast<PathOperation>(op) : PathOperation::kCombine;
                    path.components.push_back(std::move(c));
                }
                Subpath s;
                s.closed = selector == kClosedLength;
                knotsLeft = b.Be16(r);
                // Every knot takes a record of what is left: a count beyond them is damage.
                if (knotsLeft > (b.Size() - at) / kRecordBytes - 1) {
                    path.failure = "a subpath of " + std::to_string(knotsLeft) + " knots in " +
                                   std::to_string((b.Size() - at) / kRecordBytes - 1) + " records";
                    return path;
                }
                s.knots.reserve(static_cast<size_t>(knotsLeft));
                path.components.back().subpaths.push_back(std::move(s));
                open = &path.components.back().subpaths.back();
                break;
            }
            case kClosedLinked:
            case kClosedUnlinked:
            case kOpenLinked:
            case kOpenUnlinked: {
                if (open == nullptr || knotsLeft == 0) {
                    path.failure = "a knot outside a subpath";
                    return path;
                }
                open->knots.push_back(
                    PathKnot{Point(b, r, w, h), Point(b, r + 8, w, h), Point(b, r + 16, w, h)});
                ++path.knotCount;
                --knotsLeft;
                break;
            }
            case kInitialFill:
                path.startsFull = b.Be16(r) != 0;
                break;
            case kFillRule:
            case kClipboard:
                break;
            default:
                path.failure = "an unknown path record " + std::to_string(selector);
                return path;
        }
    }
    if (knotsLeft != 0) path.failure = "the path ends " + std::to_string(knotsLeft) + " knots early";
    return path;
}

VectorPath ReadVectorMask(const CZanBytes& block, uint32_t width, uint32_t height) {
    if (block.Size() < 8) {
        VectorPath path;
        path.failure = "the vector mask ends before its flags";
        return path;
    }
    VectorPath path = ReadPathRecords(block, 8, width, height);
    const uint32_t version = block.Be32(0), flags = block.Be32(4);
    if (version != 3 && path.failure.empty())
        path.failure = "an unknown vector mask version " + std::to_string(version);
    path.inverted = (flags & 1) != 0;
    path.unlinked = (flags & 2) != 0;
    path.disabled = (flags & 4) != 0;
    return path;
}

}  // namespace psd
