#include "format/Descriptor.h"

#include <cmath>
#include <cstring>

#include "format/TextDecoding.h"

namespace psd {

namespace {

// The smallest bytes an item can take, for checking a stored count against the bytes left before
// anything is allocated for it: an object's item is a key (length 0 and 4 characters), a type and a
// value of at least one byte (a bool); a list's a type and a value; a reference's a form and a 4-byte
// number.
constexpr uint64_t kObjectItemBytes = 13;
constexpr uint64_t kListItemBytes = 5;
constexpr uint64_t kReferencePartBytes = 8;

struct Damaged {
    std::string what;
};

}  // namespace

// Reads one descriptor into a tree, depth first; a node's children take consecutive slots, reserved
// when its count is read and filled as each child is parsed (grandchildren go after them).
class DescriptorParser {
  public:
    DescriptorParser(Descriptor& d, uint64_t at) : d(d), bytes(d.bytes), at(at) {}

    void Root() {
        d.nodes.emplace_back();
        ObjectBody(0, 1);
        d.end = at;
    }

  private:
    uint64_t Left() const { return bytes.Size() - at; }

    void Need(uint64_t n, const char* what) {
        if (at > bytes.Size() || n > Left())
            throw Damaged{std::string("the descriptor ends inside ") + what + " (" + std::to_string(n) +
                          " bytes needed at offset " + std::to_string(at) + ", " +
                          std::to_string(at > bytes.Size() ? 0 : Left()) + " left)"};
    }
    uint32_t U32(const char* what) {
        Need(4, what);
        const uint32_t v = bytes.Be32(at);
        at += 4;
        return v;
    }
    std::string Chars(uint64_t n, const char* what) {
        Need(n, what);
        std::string s(reinterpret_cast<const char*>(bytes.Data() + at), static_cast<size_t>(n));
        at += n;
        return s;
    }
    double Double(const char* what) {
        Need(8, what);
        const uint64_t bits = uint64_t{bytes.Be32(at)} << 32 | bytes.Be32(at + 4);
        at += 8;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    // A key or class id: a length, then that many characters, or 4 when the length is 0.
    std::string Key(const char* what) {
        const uint32_t n = U32(what);
        return Chars(n == 0 ? 4 : n, what);
    }
    // A Unicode string: a count of UTF-16 units, then the units (a trailing NUL ends it).
    std::string Unicode(const char* what) {
        const uint32_t count = U32(what);
        Need(uint64_t{count} * 2, what);
        CZanBytes units;
        CZanReader(bytes.Data() + at, uint64_t{count} * 2).TakeAt(0, uint64_t{count} * 2, units);
        at += uint64_t{count} * 2;
        return Utf16BeToUtf8(units, count);
    }

    // Reserves count child slots of node, a container at depth.
    uint32_t Children(uint32_t node, uint32_t count, uint64_t itemBytes, int depth, const char* what) {
        if (depth > Descriptor::kMaxDepth)
            throw Damaged{"the descriptor nests more than " + std::to_string(Descriptor::kMaxDepth) +
                          " deep"};
        if (at > bytes.Size() || count > Left() / itemBytes)
            throw Damaged{std::string(what) + " of " + std::to_string(count) + " items in the " +
                          std::to_string(at > bytes.Size() ? 0 : Left()) + " bytes left"};
        if (count > Descriptor::kMaxNodes - d.nodes.size())
            throw Damaged{"the descriptor has more than " + std::to_string(Descriptor::kMaxNodes) +
                          " values"};
        const auto first = static_cast<uint32_t>(d.nodes.size());
        d.nodes.resize(d.nodes.size() + count);
        d.nodes[node].first = first;
        d.nodes[node].count = count;
        return first;
    }

    // Name, class id and keyed items, into node (an object).
    void ObjectBody(uint32_t node, int depth) {
        std::string name = Unicode("an object's name");
        std::string id = Key("an object's class id");
        d.nodes[node].text = std::move(name);
        d.nodes[node].id = std::move(id);
        const uint32_t count = U32("an object's item count");
        const uint32_t first = Children(node, count, kObjectItemBytes, depth, "an object");
        for (uint32_t i = 0; i < count; ++i) {
            std::string key = Key("an item's key");
            d.nodes[first + i].key = std::move(key);
            Value(first + i, depth);
        }
    }

    // A type and its value into node; depth is the depth of the container that holds it.
    void Value(uint32_t node, int depth) {
        const std::string type = Chars(4, "a value's type");
        Descriptor::Node& n = d.nodes[node];
        if (type == "Objc" || type == "GlbO") {
            n.type = DescType::kObject;
            ObjectBody(node, depth + 1);
        } else if (type == "ObAr") {
            n.type = DescType::kObjectArray;
            U32("an object array's count");
            ObjectBody(node, depth + 1);
        } else if (type == "VlLs") {
            n.type = DescType::kList;
            const uint32_t count = U32("a list's item count");
            const uint32_t first = Children(node, count, kListItemBytes, depth + 1, "a list");
            for (uint32_t i = 0; i < count; ++i)
                Value(first + i, depth + 1);
        } else if (type == "obj ") {
            n.type = DescType::kReference;
            const uint32_t count = U32("a reference's part count");
            const uint32_t first = Children(node, count, kReferencePartBytes, depth + 1, "a reference");
            for (uint32_t i = 0; i < count; ++i)
                ReferencePart(first + i);
        } else if (type == "doub") {
            n.type = DescType::kDouble;
            n.number = Double("a double");
        } else if (type == "UntF") {
            n.type = DescType::kUnitFloat;
            Need(4, "a unit");
            std::memcpy(n.unit, bytes.Data() + at, 4);
            at += 4;
            n.number = Double("a unit float");
        } else if (type == "UnFl") {
            n.type = DescType::kUnitFloats;
            char unit[4];
            Need(4, "a unit");
            std::memcpy(unit, bytes.Data() + at, 4);
            std::memcpy(n.unit, unit, 4);
            at += 4;
            const uint32_t count = U32("a count of unit floats");
            const uint32_t first = Children(node, count, 8, depth + 1, "unit floats");
            for (uint32_t i = 0; i < count; ++i) {
                Descriptor::Node& item = d.nodes[first + i];
                item.type = DescType::kUnitFloat;
                std::memcpy(item.unit, unit, 4);
                item.number = Double("a unit float");
            }
        } else if (type == "long") {
            n.type = DescType::kInteger;
            n.number = static_cast<int32_t>(U32("an integer"));
        } else if (type == "comp") {
            n.type = DescType::kLargeInteger;
            const uint64_t high = U32("a large integer");
            n.number = static_cast<double>(static_cast<int64_t>(high << 32 | U32("a large integer")));
        } else if (type == "bool") {
            n.type = DescType::kBool;
            Need(1, "a boolean");
            n.number = bytes.At(at++) != 0 ? 1 : 0;
        } else if (type == "TEXT") {
            n.type = DescType::kText;
            std::string text = Unicode("a text");
            d.nodes[node].text = std::move(text);
        } else if (type == "enum") {
            n.type = DescType::kEnum;
            std::string id = Key("an enum's type");
            std::string value = Key("an enum's value");
            d.nodes[node].id = std::move(id);
            d.nodes[node].text = std::move(value);
        } else if (type == "type" || type == "GlbC" || type == "Clss") {
            n.type = DescType::kClass;
            ClassBody(node);
        } else if (type == "tdta" || type == "alis" || type == "Pth ") {
            n.type = DescType::kRawData;
            const uint32_t size = U32("raw data's length");
            Need(size, "raw data");
            n.rawAt = at;
            n.rawSize = size;
            at += size;
        } else {
            // An unknown type has no known length: nothing after it can be found.
            throw Damaged{"an unknown value type \"" + Printable(type) + "\" at offset " +
                          std::to_string(at - 4)};
        }
    }

    void ClassBody(uint32_t node) {
        std::string name = Unicode("a class name");
        std::string id = Key("a class id");
        d.nodes[node].text = std::move(name);
        d.nodes[node].id = std::move(id);
    }

    void ReferencePart(uint32_t node) {
        const std::string form = Chars(4, "a reference part's form");
        Descriptor::Node& n = d.nodes[node];
        n.type = DescType::kReferencePart;
        std::memcpy(n.unit, form.data(), 4);
        if (form == "Idnt" || form == "indx") {
            n.number = U32("a reference index");
            return;
        }
        if (form != "prop" && form != "Clss" && form != "Enmr" && form != "rele" && form != "name")
            throw Damaged{"an unknown reference form \"" + Printable(form) + "\""};
        ClassBody(node);
        std::string value;
        if (form == "prop") {
            value = Key("a property key");
        } else if (form == "Enmr") {
            std::string type = Key("an enum's type");
            value = Key("an enum's value");
        } else if (form == "rele") {
            d.nodes[node].number = static_cast<int32_t>(U32("a relative offset"));
            return;
        } else if (form == "name") {
            value = Unicode("a reference name");
        } else {
            return;
        }
        // The class name is of no use for lookups; the part's key or value is.
        d.nodes[node].text = std::move(value);
    }

    static std::string Printable(const std::string& s) {
        std::string out;
        for (const char c : s)
            out += c >= 0x20 && c < 0x7F && c != '"' ? c : '?';
        return out;
    }

    Descriptor& d;
    const CZanBytes& bytes;
    uint64_t at;
};

Descriptor::Descriptor() : failure("no descriptor") {}

Descriptor Descriptor::Parse(const CZanBytes& bytes, uint64_t at) {
    Descriptor d;
    d.bytes = bytes;
    d.failure.clear();
    try {
        DescriptorParser(d, at).Root();
    } catch (const Damaged& f) {
        d.failure = f.what;
    }
    if (!d.failure.empty()) {
        d.nodes.clear();
        d.nodes.shrink_to_fit();
    }
    return d;
}

Descriptor Descriptor::ParseVersioned(const CZanBytes& bytes, uint64_t at) {
    if (at > bytes.Size() || bytes.Size() - at < 4) {
        Descriptor d;
        d.failure = "the block ends before its descriptor version";
        return d;
    }
    const uint32_t version = bytes.Be32(at);
    if (version != 16) {
        Descriptor d;
        d.failure = "an unknown descriptor version " + std::to_string(version);
        return d;
    }
    return Parse(bytes, at + 4);
}

DescType DescRef::Type() const {
    return tree->nodes[index].type;
}

std::string_view DescRef::Key() const {
    return tree ? std::string_view(tree->nodes[index].key) : std::string_view{};
}

DescRef DescRef::Get(std::string_view key) const {
    if (!Is(DescType::kObject) && !Is(DescType::kObjectArray)) return {};
    const Descriptor::Node& n = tree->nodes[index];
    for (uint32_t i = n.count; i-- > 0;)
        if (tree->nodes[n.first + i].key == key) return DescRef(tree, n.first + i);
    return {};
}

size_t DescRef::Size() const {
    if (!tree) return 0;
    const Descriptor::Node& n = tree->nodes[index];
    return n.type == DescType::kObject || n.type == DescType::kObjectArray || n.type == DescType::kList ||
                   n.type == DescType::kReference || n.type == DescType::kUnitFloats
               ? n.count
               : 0;
}

DescRef DescRef::operator[](size_t i) const {
    if (i >= Size()) return {};
    return DescRef(tree, tree->nodes[index].first + static_cast<uint32_t>(i));
}

double DescRef::Number(double fallback) const {
    if (!tree) return fallback;
    const Descriptor::Node& n = tree->nodes[index];
    switch (n.type) {
        case DescType::kDouble:
        case DescType::kUnitFloat:
        case DescType::kInteger:
        case DescType::kLargeInteger:
        case DescType::kBool:
        case DescType::kReferencePart:
            return std::isfinite(n.number) ? n.number : fallback;
        default:
            return fallback;
    }
}

std::string_view DescRef::Unit() const {
    if (!Is(DescType::kUnitFloat) && !Is(DescType::kUnitFloats) && !Is(DescType::kReferencePart)) return {};
    return std::string_view(tree->nodes[index].unit, 4);
}

bool DescRef::Bool(bool fallback) const {
    return Is(DescType::kBool) ? tree->nodes[index].number != 0 : fallback;
}

std::string_view DescRef::Text() const {
    if (!Is(DescType::kText) && !Is(DescType::kEnum) && !Is(DescType::kReferencePart)) return {};
    return tree->nodes[index].text;
}

std::string_view DescRef::ClassId() const {
    if (!Is(DescType::kObject) && !Is(DescType::kObjectArray) && !Is(DescType::kClass) &&
        !Is(DescType::kEnum) && !Is(DescType::kReferencePart))
        return {};
    return tree->nodes[index].id;
}

std::string_view DescRef::Name() const {
    if (!Is(DescType::kObject) && !Is(DescType::kObjectArray) && !Is(DescType::kClass)) return {};
    return tree->nodes[index].text;
}

CZanBytes DescRef::Raw() const {
    CZanBytes out;
    if (!Is(DescType::kRawData)) return out;
    const Descriptor::Node& n = tree->nodes[index];
    CZanReader(tree->bytes.Data(), tree->bytes.Size()).TakeAt(n.rawAt, n.rawSize, out);
    return out;
}

}  // namespace psd
