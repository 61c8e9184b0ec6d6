// The engine data of text layers: the text engine's own PostScript-like notation (dictionaries
// "<< /Key value >>", arrays "[ ]", strings "(\xFE\xFF UTF-16 )", numbers, true and false, names "/Name")
// in which Photoshop keeps a text's paragraphs, style runs and fonts, as JSON text: dictionaries become
// objects (keys without their slash), strings UTF-8, names strings without their slash.
#ifndef LAMIVEX_FORMAT_ENGINEDATA_H
#define LAMIVEX_FORMAT_ENGINEDATA_H

#include <string>

#include "file/ZanReader.h"

namespace psd {

// Nesting of dictionaries and arrays, the root counting 1; Photoshop's deepest is near 10.
constexpr int kEngineDataMaxDepth = 64;

// Converts the engine data in bytes (the root dictionary and what follows it is ignored) into JSON;
// false with the reason in failure ("an unknown token at byte 120") when they are not engine data.
bool EngineDataToJson(const CZanBytes& bytes, std::string& json, std::string& failure);

}  // namespace psd

#endif
