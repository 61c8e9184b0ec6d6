// The structures of the file that the document interface hands out as JSON text
// (LamivexDoc_StructureJson): known blocks of additional information (text, smart objects, effects,
// fills, artboards, linked files, vector masks ...), known image resources (resolution, guides,
// thumbnail, slices, version information ...), descriptors and the text engine's data. Every field is
// read through bounds checks: damaged bytes give a failure that says what and where.
#ifndef LAMIVEX_FORMAT_STRUCTUREJSON_H
#define LAMIVEX_FORMAT_STRUCTUREJSON_H

#include <cstdint>
#include <string>

#include "file/ZanReader.h"

namespace psd {

struct StructureResult {
    int32_t code = 0;     // 0, 303 for damaged bytes, 318 for a structure of no known form
    std::string json;     // on success
    std::string failure;  // otherwise, in words
};

StructureResult BlockJson(const std::string& key, const CZanBytes& bytes);
StructureResult ResourceJson(int32_t id, const CZanBytes& bytes);
StructureResult VersionedDescriptorJson(const CZanBytes& bytes);
StructureResult EngineDataJson(const CZanBytes& bytes);

}  // namespace psd

#endif
