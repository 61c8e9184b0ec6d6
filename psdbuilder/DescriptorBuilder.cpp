#include "DescriptorBuilder.h"

#include <cstring>

namespace psdtest {

void PutKey(Bytes& out, const std::string& key) {
    Put32(out, key.size() == 4 ? 0 : static_cast<uint32_t>(key.size()));
    PutText(out, key);
}

void PutUnicode(Bytes& out, const std::u16string& text) {
    Put32(out, static_cast<uint32_t>(text.size()));
    for (const char16_t u : text)
        Put16(out, static_cast<uint16_t>(u));
}

DescValue DoubleValue(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Bytes b;
    Put32(b, static_cast<uint32_t>(bits >> 32));
    Put32(b, static_cast<uint32_t>(bits));
    return DescValue{"doub", b};
}

DescValue UnitValue(const std::string& unit, double v) {
    Bytes b;
    PutText(b, unit);
    PutBytes(b, DoubleValue(v).bytes);
    return DescValue{"UntF", b};
}

DescValue LongValue(int32_t v) {
    Bytes b;
    Put32(b, static_cast<uint32_t>(v));
    return DescValue{"long", b};
}

DescValue BoolValue(bool v) {
    return DescValue{"bool", Bytes{static_cast<uint8_t>(v ? 1 : 0)}};
}

DescValue TextValue(const std::u16string& text) {
    Bytes b;
    PutUnicode(b, text + u'\0');  // Photoshop counts a terminating NUL
    return DescValue{"TEXT", b};
}

DescValue EnumValue(const std::string& type, const std::string& value) {
    Bytes b;
    PutKey(b, type);
    PutKey(b, value);
    return DescValue{"enum", b};
}

DescValue RawValue(const Bytes& data) {
    Bytes b;
    Put32(b, static_cast<uint32_t>(data.size()));
    PutBytes(b, data);
    return DescValue{"tdta", b};
}

Desc::Desc(const std::string& classId, const std::u16string& name) : classId(classId), name(name) {}

Desc& Desc::Item(const std::string& key, const DescValue& value) {
    PutKey(items, key);
    PutText(items, value.type);
    PutBytes(items, value.bytes);
    ++count;
    return *this;
}

Desc& Desc::Object(const std::string& key, const Desc& value) {
    return Item(key, value.AsValue());
}

Desc& Desc::List(const std::string& key, const DescList& value) {
    return Item(key, value.AsValue());
}

Bytes Desc::Build() const {
    Bytes out;
    PutUnicode(out, name);
    PutKey(out, classId);
    Put32(out, count);
    PutBytes(out, items);
    return out;
}

Bytes Desc::Versioned() const {
    Bytes out;
    Put32(out, 16);
    PutBytes(out, Build());
    return out;
}

DescList& DescList::Add(const DescValue& value) {
    PutText(items, value.type);
    PutBytes(items, value.bytes);
    ++count;
    return *this;
}

DescValue DescList::AsValue() const {
    Bytes b;
    Put32(b, count);
    PutBytes(b, items);
    return DescValue{"VlLs", b};
}

Desc Rgb(double red, double green, double blue) {
    return Desc("RGBC").Double("Rd  ", red).Double("Grn ", green).Double("Bl  ", blue);
}

}  // namespace psdtest
