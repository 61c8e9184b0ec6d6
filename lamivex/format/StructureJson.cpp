#include "format/StructureJson.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "format/Descriptor.h"
#include "format/DescriptorJson.h"
#include "format/EngineData.h"
#include "format/JsonText.h"
#include "format/PathRecords.h"
#include "format/TextDecoding.h"
#include "lamivexdoc.h"

namespace psd {

namespace {

struct Damaged {
    std::string what;
};

// Fields read in order from a structure's bytes, each checked against what is left.
class Fields {
  public:
    explicit Fields(const CZanBytes& bytes) : bytes(bytes) {}

    uint64_t At() const { return at; }
    uint64_t Left() const { return bytes.Size() - at; }
    const CZanBytes& Bytes() const { return bytes; }

    void Need(uint64_t n, const char* what) const {
        if (n > Left())
            throw Damaged{std::string("the bytes end inside ") + what + " (at byte " + std::to_string(at) +
                          ")"};
    }
    uint8_t U8(const char* what) {
        Need(1, what);
        return bytes.At(at++);
    }
    uint16_t U16(const char* what) {
        Need(2, what);
        const uint16_t v = bytes.Be16(at);
        at += 2;
        return v;
    }
    uint32_t U32(const char* what) {
        Need(4, what);
        const uint32_t v = bytes.Be32(at);
        at += 4;
        return v;
    }
    uint64_t U64(const char* what) {
        const uint64_t high = U32(what);
        return high << 32 | U32(what);
    }
    double F64(const char* what) {
        const uint64_t bits = U64(what);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    std::string Key(const char* what) {
        Need(4, what);
        std::string key(reinterpret_cast<const char*>(bytes.Data() + at), 4);
        at += 4;
        return key;
    }
    // A count of UTF-16 units, then the units.
    std::string Unicode(const char* what) {
        const uint64_t count = U32(what);
        Need(2 * count, what);
        CZanBytes units;
        CZanReader(bytes.Data(), bytes.Size()).TakeAt(at, 2 * count, units);
        at += 2 * count;
        return Utf16BeToUtf8(units, count);
    }
    // A length byte, then that many bytes (Mac Roman, or UTF-8 where valid).
    std::string Pascal(const char* what) {
        const uint8_t n = U8(what);
        Need(n, what);
        CZanBytes text;
        CZanReader(bytes.Data(), bytes.Size()).TakeAt(at, n, text);
        at += n;
        return PascalNameToUtf8(text);
    }
    void Skip(uint64_t n, const char* what) {
        Need(n, what);
        at += n;
    }

  private:
    const CZanBytes& bytes;
    uint64_t at = 0;
};

// A descriptor after its 4-byte version, written as JSON; the fields move past it.
void VersionedDescriptor(Fields& f, JsonText& json, const char* what) {
    const Descriptor d = Descriptor::ParseVersioned(f.Bytes(), f.At());
    if (!d.Ok()) throw Damaged{std::string(what) + ": " + d.Failure()};
    WriteDescriptorValue(d.Root(), f.Bytes().Data(), json);
    f.Skip(d.End() - f.At(), what);
}

void Raw(JsonText& json, uint64_t offset, uint64_t size) {
    json.BeginObject();
    json.Key("_raw");
    json.BeginArray();
    json.Integer(static_cast<int64_t>(offset));
    json.Integer(static_cast<int64_t>(size));
    json.EndArray();
    json.EndObject();
}

void Numbers(JsonText& json, std::initializer_list<double> values) {
    json.BeginArray();
    for (const double v : values)
        json.Number(v);
    json.EndArray();
}

// Blocks that are a descriptor after a prefix of so many bytes (a version, a key) and its own version.
struct DescriptorBlock {
    const char* key;
    uint64_t prefix;
};
constexpr DescriptorBlock kDescriptorBlocks[] = {
    {"SoCo", 0}, {"GdFl", 0}, {"PtFl", 0}, {"vstk", 0}, {"artb", 0}, {"abdd", 0}, {"abd2", 0},
    {"CgEd", 0}, {"vibA", 0}, {"blwh", 0}, {"pths", 0}, {"anFX", 0}, {"cinf", 0}, {"PxSc", 0},
    {"lfx2", 4}, {"lmfx", 4}, {"lfxs", 4}, {"vogk", 4}, {"vscg", 4}, {"SoLd", 8}, {"SoLE", 8},
};

// Type tool object: a version, the transform, the text descriptor (whose engine data is written as
// what it means), the warp descriptor and the bounds.
void TypeTool(Fields& f, JsonText& json) {
    json.BeginObject();
    json.Member("version", f.U16("the version"));
    json.Key("transform");
    json.BeginArray();
    for (int i = 0; i < 6; ++i)
        json.Number(f.F64("the transform"));
    json.EndArray();
    json.Member("text_version", f.U16("the text version"));
    json.Key("text");
    const Descriptor text = Descriptor::ParseVersioned(f.Bytes(), f.At());
    if (!text.Ok()) throw Damaged{"the text descriptor: " + text.Failure()};
    const DescRef root = text.Root();
    json.BeginObject();
    json.Member("_classID", root.ClassId());
    for (size_t i = 0; i < root.Size(); ++i) {
        json.Key(root[i].Key());
        std::string engine, failure;
        if (root[i].Key() == "EngineData" && root[i].Is(DescType::kRawData) &&
            EngineDataToJson(root[i].Raw(), engine, failure))
            json.Embed(engine);
        else
            WriteDescriptorValue(root[i], f.Bytes().Data(), json);
    }
    json.EndObject();
    f.Skip(text.End() - f.At(), "the text descriptor");
    json.Member("warp_version", f.U16("the warp version"));
    json.Key("warp");
    VersionedDescriptor(f, json, "the warp descriptor");
    json.Key("bounds");
    if (f.Left() >= 16) {
        json.BeginArray();
        for (int i = 0; i < 4; ++i)
            json.Integer(static_cast<int32_t>(f.U32("the bounds")));
        json.EndArray();
    } else {
        json.Null();
    }
    json.EndObject();
}

// Linked files ("lnk2", "lnkD", "lnk3", "lnkE"): items of an 8-byte length, padded to 4 bytes. An
// embedded file's bytes are left where they are ("data": {"_raw": [OFFSET, SIZE]} in the block).
void LinkedFile(Fields& f, JsonText& json) {
    json.BeginObject();
    const std::string kind = f.Key("the kind of a linked file");
    json.Member("kind", kind);
    const uint32_t version = f.U32("a linked file's version");
    json.Member("version", version);
    json.Member("uuid", f.Pascal("a linked file's id"));
    json.Member("filename", f.Unicode("a linked file's name"));
    json.Member("filetype", f.Key("a linked file's type"));
    json.Member("creator", f.Key("a linked file's creator"));
    const uint64_t size = f.U64("a linked file's size");
    json.Member("datasize", static_cast<int64_t>(size));
    json.Key("open_file");
    if (f.U8("a linked file's flag") != 0)
        VersionedDescriptor(f, json, "a linked file's open parameters");
    else
        json.Null();
    const auto data = [&](const char* what) {
        f.Need(size, what);
        Raw(json, f.At(), size);
        f.Skip(size, what);
    };
    json.Key("linked_file");
    if (kind == "liFE") {
        VersionedDescriptor(f, json, "a linked file's description");
        json.Key("timestamp");
        if (version > 3) {
            json.BeginArray();
            json.Integer(f.U32("a linked file's date"));
            for (int i = 0; i < 4; ++i)
                json.Integer(f.U8("a linked file's date"));
            json.Number(f.F64("a linked file's date"));
            json.EndArray();
        } else {
            json.Null();
        }
        json.Member("filesize", static_cast<int64_t>(f.U64("a linked file's size")));
        json.Key("data");
        if (version > 2)
            data("a linked file's bytes");
        else
            json.Null();
    } else {
        json.Null();
        json.Key("data");
        if (kind == "liFD") {
            data("an embedded file's bytes");
        } else {
            f.Skip(8, "an alias");
            json.Null();
        }
    }
    if (version >= 5) {
        json.Member("child_id", f.Unicode("a linked file's child id"));
    }
    if (version >= 6) {
        json.Key("mod_time");
        json.Number(f.F64("a linked file's time"));
    }
    if (version >= 7) {
        json.Member("lock_state", f.U8("a linked file's lock"));
    }
    json.EndObject();
}

void LinkedFiles(Fields& f, JsonText& json) {
    json.BeginArray();
    while (f.Left() >= 8) {
        const uint64_t length = f.U64("a linked file's length");
        f.Need(length, "a linked file");
        // The item's offsets are the block's: read it in place.
        Fields inner(f.Bytes());
        inner.Skip(f.At(), "a linked file");
        LinkedFile(inner, json);
        if (inner.At() > f.At() + length) throw Damaged{"a linked file runs past its length"};
        f.Skip(length, "a linked file");
        f.Skip(std::min<uint64_t>((4 - length % 4) % 4, f.Left()), "padding");
    }
    json.EndArray();
}

// A vector mask ("vmsk", "vsms"): its flags and paths, points as fractions of the canvas.
void VectorMask(Fields& f, JsonText& json) {
    const VectorPath path = ReadVectorMask(f.Bytes(), 1, 1);
    json.BeginObject();
    json.Member("version", f.U32("the version"));
    json.Key("invert");
    json.Bool(path.inverted);
    json.Key("not_link");
    json.Bool(path.unlinked);
    json.Key("disable");
    json.Bool(path.disabled);
    json.Member("initial_fill_rule", path.startsFull ? 1 : 0);
    json.Key("components");
    json.BeginArray();
    for (const PathComponent& component : path.components) {
        json.BeginObject();
        json.Member("operation", static_cast<int>(component.operation));
        json.Key("subpaths");
        json.BeginArray();
        for (const Subpath& subpath : component.subpaths) {
            json.BeginObject();
            json.Key("closed");
            json.Bool(subpath.closed);
            json.Key("knots");
            json.BeginArray();
            for (const PathKnot& knot : subpath.knots) {
                json.BeginObject();
                json.Key("preceding");
                Numbers(json, {knot.before.x, knot.before.y});
                json.Key("anchor");
                Numbers(json, {knot.anchor.x, knot.anchor.y});
                json.Key("leaving");
                Numbers(json, {knot.after.x, knot.after.y});
                json.EndObject();
            }
            json.EndArray();
            json.EndObject();
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    if (!path.failure.empty()) {
        json.Member("failure", path.failure);
    }
    json.EndObject();
}

// Resources.

void Resolution(Fields& f, JsonText& json) {
    json.BeginObject();
    for (const char* axis : {"horizontal", "vertical"}) {
        json.Key(std::string(axis) + "_res");
        json.Number(f.U32("the resolution") / 65536.0);
        json.Member(std::string(axis) + "_res_unit", f.U16("the resolution's unit"));
        json.Member(std::string(axis == std::string_view("horizontal") ? "width" : "height") + "_unit",
                    f.U16("the size's unit"));
    }
    json.EndObject();
}

void Guides(Fields& f, JsonText& json) {
    json.BeginObject();
    json.Member("version", f.U32("the version"));
    json.Member("horizontal", f.U32("the grid"));
    json.Member("vertical", f.U32("the grid"));
    const uint32_t count = f.U32("the count of guides");
    f.Need(5 * uint64_t{count}, "the guides");
    json.Key("data");
    json.BeginArray();
    for (uint32_t i = 0; i < count; ++i) {
        json.BeginObject();
        json.Member("location", static_cast<int32_t>(f.U32("a guide")));
        json.Member("direction", f.U8("a guide"));
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

void Thumbnail(Fields& f, JsonText& json) {
    json.BeginObject();
    for (const char* field : {"fmt", "width", "height", "widthbytes", "total_size", "size"}) {
        json.Member(field, f.U32("the thumbnail's header"));
    }
    json.Member("bits", f.U16("the thumbnail's header"));
    json.Member("planes", f.U16("the thumbnail's header"));
    json.Key("data");
    Raw(json, f.At(), f.Left());
    json.EndObject();
}

void VersionInfo(Fields& f, JsonText& json) {
    json.BeginObject();
    json.Member("version", f.U32("the version"));
    json.Key("has_composite");
    json.Bool(f.U8("the version information") != 0);
    json.Member("writer", f.Unicode("the writer's name"));
    json.Member("reader", f.Unicode("the reader's name"));
    json.Member("file_version", f.U32("the file version"));
    json.EndObject();
}

void Slices(Fields& f, JsonText& json) {
    json.BeginObject();
    const uint32_t version = f.U32("the version");
    json.Member("version", version);
    if (version != 6) {
        json.Key("data");
        VersionedDescriptor(f, json, "the slices' descriptor");
        return json.EndObject();
    }
    const auto rect = [&](const char* what) {
        const auto top = static_cast<int32_t>(f.U32(what)), left = static_cast<int32_t>(f.U32(what));
        const auto bottom = static_cast<int32_t>(f.U32(what)), right = static_cast<int32_t>(f.U32(what));
        json.BeginArray();
        for (const int32_t v : {left, top, right, bottom})
            json.Integer(v);
        json.EndArray();
    };
    json.Key("bbox");
    rect("the slices' bounds");
    json.Member("name", f.Unicode("the slices' name"));
    const uint32_t count = f.U32("the count of slices");
    json.Key("items");
    json.BeginArray();
    for (uint32_t i = 0; i < count && f.Left() > 0; ++i) {
        json.BeginObject();
        json.Member("slice_id", f.U32("a slice"));
        json.Member("group_id", f.U32("a slice"));
        const uint32_t origin = f.U32("a slice");
        json.Member("origin", origin);
        if (origin == 1) {
            json.Member("associated_id", f.U32("a slice"));
        }
        json.Member("name", f.Unicode("a slice's name"));
        json.Member("slice_type", f.U32("a slice"));
        json.Key("bbox");
        const auto left = static_cast<int32_t>(f.U32("a slice")),
                   top = static_cast<int32_t>(f.U32("a slice"));
        const auto right = static_cast<int32_t>(f.U32("a slice")),
                   bottom = static_cast<int32_t>(f.U32("a slice"));
        json.BeginArray();
        for (const int32_t v : {left, top, right, bottom})
            json.Integer(v);
        json.EndArray();
        for (const char* field : {"url", "target", "message", "alt_tag"}) {
            json.Member(field, f.Unicode("a slice's text"));
        }
        json.Key("cell_is_html");
        json.Bool(f.U8("a slice") != 0);
        json.Member("cell_text", f.Unicode("a slice's text"));
        json.Member("horizontal_align", f.U32("a slice"));
        json.Member("vertical_align", f.U32("a slice"));
        for (const char* field : {"alpha", "red", "green", "blue"}) {
            json.Member(field, f.U8("a slice's colour"));
        }
        // Newer writers follow an item with a descriptor; nothing marks it but its version, 16.
        if (f.Left() >= 4 && f.Bytes().Be32(f.At()) == 16) {
            const Descriptor d = Descriptor::ParseVersioned(f.Bytes(), f.At());
            if (d.Ok()) {
                json.Key("data");
                WriteDescriptorValue(d.Root(), f.Bytes().Data(), json);
                f.Skip(d.End() - f.At(), "a slice's descriptor");
            }
        }
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

template <typename Unit>
void List(Fields& f, JsonText& json, Unit unit) {
    json.BeginArray();
    while (f.Left() > 0)
        json.Integer(unit());
    json.EndArray();
}

constexpr int32_t kDescriptorResources[] = {1065, 1074, 1075, 1076, 1078, 1080, 1082, 1083, 1088, 3000};

template <typename Write>
StructureResult Run(const CZanBytes& bytes, Write write) {
    StructureResult result;
    try {
        Fields f(bytes);
        JsonText json;
        write(f, json);
        result.json = json.Text();
    } catch (const Damaged& damaged) {
        result.code = LAMIVEX_OUT_OF_FILE;
        result.failure = damaged.what;
    }
    return result;
}

// A key as a message shows it: printable ASCII as it is, other bytes as \xHH (messages are UTF-8).
std::string ShownKey(const std::string& key) {
    std::string shown;
    for (const char c : key) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F) {
            shown += c;
        } else {
            static constexpr char kHex[] = "0123456789ABCDEF";
            shown += {'\\', 'x', kHex[u >> 4], kHex[u & 15]};
        }
    }
    return shown;
}

StructureResult Unknown(const std::string& what) {
    StructureResult result;
    result.code = LAMIVEX_INVALID_ARGUMENT;
    result.failure = what + " has no known structure";
    return result;
}

}  // namespace

StructureResult BlockJson(const std::string& key, const CZanBytes& bytes) {
    for (const DescriptorBlock& block : kDescriptorBlocks)
        if (key == block.key)
            return Run(bytes, [&](Fields& f, JsonText& json) {
                f.Skip(block.prefix, "the block's header");
                VersionedDescriptor(f, json, "the descriptor");
            });
    if (key == "TySh") return Run(bytes, TypeTool);
    if (key == "lnk2" || key == "lnkD" || key == "lnk3" || key == "lnkE") return Run(bytes, LinkedFiles);
    if (key == "vmsk" || key == "vsms") return Run(bytes, VectorMask);
    return Unknown("block \"" + ShownKey(key) + "\"");
}

StructureResult ResourceJson(int32_t id, const CZanBytes& bytes) {
    for (const int32_t descriptor : kDescriptorResources)
        if (id == descriptor)
            return Run(bytes,
                       [](Fields& f, JsonText& json) { VersionedDescriptor(f, json, "the descriptor"); });
    switch (id) {
        case 1005:
            return Run(bytes, Resolution);
        case 1032:
            return Run(bytes, Guides);
        case 1033:
        case 1036:
            return Run(bytes, Thumbnail);
        case 1050:
            return Run(bytes, Slices);
        case 1057:
            return Run(bytes, VersionInfo);
        case 1037:
        case 1049:
            return Run(bytes, [](Fields& f, JsonText& json) {
                json.Integer(static_cast<int32_t>(f.U32("the angle")));
            });
        case 1026:
            return Run(bytes,
                       [](Fields& f, JsonText& json) { List(f, json, [&] { return f.U16("a group id"); }); });
        case 1053:
            return Run(bytes, [](Fields& f, JsonText& json) {
                List(f, json, [&] { return f.U32("an alpha id"); });
            });
        case 1045:
            return Run(bytes, [](Fields& f, JsonText& json) {
                json.BeginArray();
                while (f.Left() >= 4)
                    json.String(f.Unicode("an alpha name"));
                json.EndArray();
            });
        case 1069:
            return Run(bytes, [](Fields& f, JsonText& json) {
                const uint16_t count = f.U16("the count of layers");
                f.Need(4 * uint64_t{count}, "the layer ids");
                json.BeginArray();
                for (uint16_t i = 0; i < count; ++i)
                    json.Integer(f.U32("a layer id"));
                json.EndArray();
            });
        default:
            return Unknown("image resource " + std::to_string(id));
    }
}

StructureResult VersionedDescriptorJson(const CZanBytes& bytes) {
    return Run(bytes, [](Fields& f, JsonText& json) { VersionedDescriptor(f, json, "the descriptor"); });
}

StructureResult EngineDataJson(const CZanBytes& bytes) {
    StructureResult result;
    if (!EngineDataToJson(bytes, result.json, result.failure)) result.code = LAMIVEX_OUT_OF_FILE;
    return result;
}

}  // namespace psd
