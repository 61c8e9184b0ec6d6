// A parsed descriptor as JSON text, for hosts that read settings the library does not interpret (the
// Python package's psd-tools layer): objects become JSON objects with their class id under "_classID",
// and the typed values of the format keep their type where JSON has none.
#ifndef LAMIVEX_FORMAT_DESCRIPTORJSON_H
#define LAMIVEX_FORMAT_DESCRIPTORJSON_H

#include "format/Descriptor.h"
#include "format/JsonText.h"

namespace psd {

// Writes value (any node of a descriptor) into json:
//   object, object array  {"_classID": "...", "_name": "...", KEY: VALUE ...}
//   list                  [VALUE ...]
//   double, integer       a number (null when not finite)
//   bool, text            true or false, a string
//   unit float            {"_unit": "#Pxl", "value": N}; unit floats {"_unit": "#Pxl", "values": [N ...]}
//   enum                  {"_type": "BlnM", "_enum": "Nrml"}
//   class                 {"_class": "...", "_name": "..."}
//   raw data              {"_raw": [OFFSET, SIZE]}: where its bytes lie in the bytes base starts at
//   reference             {"_reference": [{"_form": "prop", "_class": "...", "value": ...} ...]}
void WriteDescriptorValue(const DescRef& value, const uint8_t* base, JsonText& json);

}  // namespace psd

#endif
