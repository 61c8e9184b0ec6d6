// Composes Photoshop action descriptors as bytes, item by item, for the blocks that store them (layer
// effects, fill layers, vector strokes, artboards ...). Keys of four characters are stored as Photoshop
// stores its own terms (a length of 0 and the four characters), longer ones with their length.
//
//     Bytes fill = psdtest::Desc("null").Object("Clr ", psdtest::Rgb(255, 0, 0)).Versioned();
#ifndef LAMIVEX_DESCRIPTORBUILDER_H
#define LAMIVEX_DESCRIPTORBUILDER_H

#include <string>

#include "PsdBuilder.h"

namespace psdtest {

class DescList;

// A value as it follows its key: the 4-character type and the value's bytes.
struct DescValue {
    std::string type;
    Bytes bytes;
};

DescValue DoubleValue(double v);
DescValue UnitValue(const std::string& unit, double v);  // unit: "#Pxl", "#Prc", "#Ang" ...
DescValue LongValue(int32_t v);
DescValue BoolValue(bool v);
DescValue TextValue(const std::u16string& text);
DescValue EnumValue(const std::string& type, const std::string& value);
DescValue RawValue(const Bytes& data);

class Desc {
  public:
    explicit Desc(const std::string& classId = "null", const std::u16string& name = u"");

    Desc& Item(const std::string& key, const DescValue& value);
    Desc& Double(const std::string& key, double v) { return Item(key, DoubleValue(v)); }
    Desc& Unit(const std::string& key, const std::string& unit, double v) {
        return Item(key, UnitValue(unit, v));
    }
    Desc& Long(const std::string& key, int32_t v) { return Item(key, LongValue(v)); }
    Desc& Bool(const std::string& key, bool v) { return Item(key, BoolValue(v)); }
    Desc& Text(const std::string& key, const std::u16string& v) { return Item(key, TextValue(v)); }
    Desc& Enum(const std::string& key, const std::string& type, const std::string& value) {
        return Item(key, EnumValue(type, value));
    }
    Desc& Object(const std::string& key, const Desc& value);
    Desc& List(const std::string& key, const DescList& value);

    // Name, class id, item count and items.
    Bytes Build() const;
    // The descriptor version 16, then the descriptor, as layer blocks store it.
    Bytes Versioned() const;
    DescValue AsValue() const { return DescValue{"Objc", Build()}; }

  private:
    std::string classId;
    std::u16string name;
    uint32_t count = 0;
    Bytes items;
};

class DescList {
  public:
    DescList& Add(const DescValue& value);
    DescList& Double(double v) { return Add(DoubleValue(v)); }
    DescList& Long(int32_t v) { return Add(LongValue(v)); }
    DescList& Object(const Desc& d) { return Add(d.AsValue()); }

    DescValue AsValue() const;

  private:
    uint32_t count = 0;
    Bytes items;
};

// A key as stored: a length of 0 and four characters, or the length and the characters.
void PutKey(Bytes& out, const std::string& key);
// A Unicode string as stored: its count of UTF-16 units, then the units.
void PutUnicode(Bytes& out, const std::u16string& text);

// Colours as Photoshop stores them: "RGBC" with "Rd  ", "Grn ", "Bl  " in 0..255.
Desc Rgb(double red, double green, double blue);

}  // namespace psdtest

#endif
