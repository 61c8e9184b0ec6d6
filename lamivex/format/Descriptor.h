// Photoshop's action descriptors: the keyed, typed trees in which layer effects, fill layers, vector
// strokes, artboards and many adjustments store their settings. A descriptor is parsed whole into a
// small tree of nodes; lookups walk it by key and give nothing (then a fallback) for what is missing or
// of another type, so a damaged or unusual descriptor never needs a check per step:
//
//     const Descriptor d = Descriptor::ParseVersioned(block.data, 0);
//     const double opacity = d.Root().Get("DrSh").Get("Opct").Number(100);
//
// Parsing is bounded by what the bytes can hold: every length and count is checked against the bytes
// left before anything is read or allocated, nesting deeper than kMaxDepth and trees of more than
// kMaxNodes nodes are refused, so time and memory stay proportional to the input.
#ifndef LAMIVEX_FORMAT_DESCRIPTOR_H
#define LAMIVEX_FORMAT_DESCRIPTOR_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "file/ZanReader.h"

namespace psd {

// The type of a node: the value types of a descriptor, and the parts of a reference.
enum class DescType : uint8_t {
    kObject,        // "Objc", "GlbO": a class id and keyed items (children)
    kObjectArray,   // "ObAr": as an object
    kList,          // "VlLs": unkeyed items
    kReference,     // "obj ": reference parts (children)
    kDouble,        // "doub"
    kUnitFloat,     // "UntF": a number and its unit ("#Pxl", "#Prc", "#Ang" ...)
    kUnitFloats,    // "UnFl": numbers (children, each a kUnitFloat) in one unit
    kInteger,       // "long"
    kLargeInteger,  // "comp"
    kBool,          // "bool"
    kText,          // "TEXT", in UTF-8
    kEnum,          // "enum": a type id and a value
    kClass,         // "type", "GlbC", "Clss"
    kRawData,       // "tdta", "alis", "Pth ": bytes of the input
    kReferencePart  // "prop", "Enmr", "rele", "Idnt", "indx", "name" inside a reference
};

class Descriptor;

// A node of a parsed descriptor, or nothing (a failed lookup). Every accessor of nothing gives its
// fallback or nothing again. Valid while its descriptor lives (raw data: while its bytes do).
class DescRef {
  public:
    DescRef() = default;

    explicit operator bool() const { return tree != nullptr; }
    DescType Type() const;
    bool Is(DescType t) const { return tree != nullptr && Type() == t; }
    // The key the node has in its object (empty in lists and at the root).
    std::string_view Key() const;

    // An object's item under key (the last one when a writer repeated it), or nothing.
    DescRef Get(std::string_view key) const;
    // Items of an object, list, reference or unit floats; 0 for others.
    size_t Size() const;
    DescRef operator[](size_t i) const;

    // The value of a number (double, unit float, integer, large integer, bool as 0 or 1, the number of
    // a reference part), when it is finite; fallback for anything else: a damaged file's NaN or
    // infinity never reaches the caller's arithmetic.
    double Number(double fallback = 0) const;
    // A unit float's unit ("#Pxl"), a reference part's form ("prop", "indx" ...); empty otherwise.
    std::string_view Unit() const;
    bool Bool(bool fallback) const;
    // Text: the string of a text value; an enum's value; a class's or object's class id. Empty
    // otherwise.
    std::string_view Text() const;
    std::string_view ClassId() const;  // objects and classes (the class id), enums (the type id)
    std::string_view Name() const;     // objects and classes: the stored name in UTF-8
    std::string_view Enum() const { return Is(DescType::kEnum) ? Text() : std::string_view{}; }
    // Raw data: the bytes.
    CZanBytes Raw() const;

    // Shortcuts for Get(key).X(...).
    double Number(std::string_view key, double fallback) const { return Get(key).Number(fallback); }
    bool Bool(std::string_view key, bool fallback) const { return Get(key).Bool(fallback); }
    std::string_view Enum(std::string_view key) const { return Get(key).Enum(); }

  private:
    friend class Descriptor;
    DescRef(const Descriptor* tree, uint32_t index) : tree(tree), index(index) {}
    const Descriptor* tree = nullptr;
    uint32_t index = 0;
};

class Descriptor {
  public:
    // Nesting of objects, lists and references, the root counting 1. Photoshop's deepest (gradients
    // inside effects inside a layer style) are near 8.
    static constexpr int kMaxDepth = 64;
    // Nodes of one tree: far above any real descriptor (thousands), low enough to bound memory.
    static constexpr size_t kMaxNodes = size_t{1} << 18;

    // An empty tree, which failed: "no descriptor".
    Descriptor();

    // Parses the descriptor (name, class id, items) that starts at offset at of bytes.
    static Descriptor Parse(const CZanBytes& bytes, uint64_t at = 0);
    // The same after a 4-byte descriptor version, which must be 16 (how layer blocks store them).
    static Descriptor ParseVersioned(const CZanBytes& bytes, uint64_t at = 0);

    bool Ok() const { return failure.empty(); }
    // Why parsing failed, in words ("a list of 4000000 items in 60 bytes"); empty on success.
    const std::string& Failure() const { return failure; }
    // The offset just past the descriptor in the bytes parsed (where a block's next field starts).
    uint64_t End() const { return end; }
    // The root object; nothing when parsing failed.
    DescRef Root() const { return Ok() ? DescRef(this, 0) : DescRef(); }

    Descriptor(Descriptor&& other) noexcept = default;
    Descriptor& operator=(Descriptor&& other) noexcept = default;
    // A DescRef points at its tree: copies would leave references to the original.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

  private:
    friend class DescRef;
    friend class DescriptorParser;

    struct Node {
        DescType type = DescType::kObject;
        char unit[4] = {};   // unit floats' unit, reference parts' form
        std::string key;     // the key in its object
        std::string id;      // class id, enum type id, a reference part's class id
        std::string text;    // text, enum value, object or class name, a reference part's key or value
        double number = 0;   // numbers
        uint64_t rawAt = 0;  // raw data: offset and size in the bytes parsed
        uint64_t rawSize = 0;
        uint32_t first = 0;  // children: nodes[first .. first + count)
        uint32_t count = 0;
    };

    std::vector<Node> nodes;
    CZanBytes bytes;
    uint64_t end = 0;
    std::string failure;
};

}  // namespace psd

#endif
