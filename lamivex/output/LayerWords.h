// Words for a layer's fields, as the manifest, the program's info and the Python package say them.
#pragma once

#include <cstdint>
#include <string>

namespace lvx::output {

// "pixel", "group", "type", "shape", "smartobject", "fill", "adjustment"; "unknown" for a kind this
// library does not know.
const char* kindName(int32_t kind);

// A blend key (LamivexLayer.blendMode: at most four bytes, NUL-terminated) as text: bytes outside
// printable ASCII, and the backslash, written as \xNN, so that damaged keys stay readable.
std::string blendKey(const char (&blendMode)[8]);

}  // namespace lvx::output
