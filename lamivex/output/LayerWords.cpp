/*
 * Turns a layer's numeric kind and its raw blend-mode bytes into the words that the manifest and
 * info output print. Both functions are stateless and have no side effects.
 */
#include "LayerWords.h"

#include <cstdio>

#include "lamivexdoc.h"

namespace lvx::output {

const char* kindName(int32_t kind) {
    // psd-tools' words, which a user of the Python package already knows.
    switch (kind) {
        case LAMIVEX_KIND_PIXEL:
            return "pixel";
        case LAMIVEX_KIND_GROUP:
            return "group";
        case LAMIVEX_KIND_TEXT:
            return "type";
        case LAMIVEX_KIND_SHAPE:
            return "shape";
        case LAMIVEX_KIND_SMART_OBJECT:
            return "smartobject";
        case LAMIVEX_KIND_FILL:
            return "fill";
        case LAMIVEX_KIND_ADJUSTMENT:
            return "adjustment";
        default:
            return "unknown";
    }
}

std::string blendKey(const char (&blendMode)[8]) {
    std::string key;
    // At most four bytes are read, stopping early at a NUL, so a key that lacks its NUL still ends
    // after four bytes.
    for (int i = 0; i < 4 && blendMode[i] != 0; ++i) {
        const auto byte = static_cast<unsigned char>(blendMode[i]);
        // The backslash is escaped along with non-printable bytes, so a literal "\x" in the output
        // can only come from an escape; for example, byte 0x01 becomes the four characters \x01.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            key.push_back(static_cast<char>(byte));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            key += escaped;
        }
    }
    return key;
}

}  // namespace lvx::output
