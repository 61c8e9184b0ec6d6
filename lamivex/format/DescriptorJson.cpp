#include "format/DescriptorJson.h"

#include <cmath>

namespace psd {

void WriteDescriptorValue(const DescRef& value, const uint8_t* base, JsonText& json) {
    if (!value) return json.Null();
    switch (value.Type()) {
        case DescType::kObject:
        case DescType::kObjectArray:
            json.BeginObject();
            json.Member("_classID", value.ClassId());
            if (!value.Name().empty()) {
                json.Member("_name", value.Name());
            }
            for (size_t i = 0; i < value.Size(); ++i) {
                json.Key(value[i].Key());
                WriteDescriptorValue(value[i], base, json);
            }
            return json.EndObject();
        case DescType::kList:
            json.BeginArray();
            for (size_t i = 0; i < value.Size(); ++i)
                WriteDescriptorValue(value[i], base, json);
            return json.EndArray();
        case DescType::kDouble:
            return json.Number(value.Number(NAN));
        case DescType::kInteger:
        case DescType::kLargeInteger:
            return json.Integer(static_cast<int64_t>(value.Number(0)));
        case DescType::kBool:
            return json.Bool(value.Bool(false));
        case DescType::kText:
            return json.String(value.Text());
        case DescType::kUnitFloat:
            json.BeginObject();
            json.Member("_unit", value.Unit());
            json.Key("value");
            json.Number(value.Number(NAN));
            return json.EndObject();
        case DescType::kUnitFloats:
            json.BeginObject();
            json.Member("_unit", value.Unit());
            json.Key("values");
            json.BeginArray();
            for (size_t i = 0; i < value.Size(); ++i)
                json.Number(value[i].Number(NAN));
            json.EndArray();
            return json.EndObject();
        case DescType::kEnum:
            json.BeginObject();
            json.Member("_type", value.ClassId());
            json.Member("_enum", value.Enum());
            return json.EndObject();
        case DescType::kClass:
            json.BeginObject();
            json.Member("_class", value.ClassId());
            json.Member("_name", value.Name());
            return json.EndObject();
        case DescType::kRawData: {
            const CZanBytes raw = value.Raw();
            json.BeginObject();
            json.Key("_raw");
            json.BeginArray();
            json.Integer(raw.Size() == 0 ? 0 : static_cast<int64_t>(raw.Data() - base));
            json.Integer(static_cast<int64_t>(raw.Size()));
            json.EndArray();
            return json.EndObject();
        }
        case DescType::kReference:
            json.BeginObject();
            json.Key("_reference");
            json.BeginArray();
            for (size_t i = 0; i < value.Size(); ++i)
                WriteDescriptorValue(value[i], base, json);
            json.EndArray();
            return json.EndObject();
        case DescType::kReferencePart:
            json.BeginObject();
            json.Member("_form", value.Unit());
            json.Member("_class", value.ClassId());
            json.Key("value");
            if (value.Unit() == "Idnt" || value.Unit() == "indx" || value.Unit() == "rele")
                json.Number(value.Number(NAN));
            else
                json.String(value.Text());
            return json.EndObject();
    }
    json.Null();
}

}  // namespace psd
