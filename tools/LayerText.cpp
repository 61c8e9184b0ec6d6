#include "LayerText.h"

#include <cstdio>

#include "lvx/Utf8.h"

namespace lvx::host {

namespace {

void appendEscaped(std::string& out, unsigned value) {
    char escaped[12];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", value);
    out += escaped;
}

}  // namespace

const char* maskState(const LamivexMask& mask) {
    if (!mask.present) return "none";
    return mask.enabled ? "on" : "off";
}

std::string printableName(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        const char32_t c = lvx::DecodeUtf8(utf8, at).value_or(lvx::kReplacementCharacter);
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            appendEscaped(out, static_cast<unsigned>(c));
        } else {
            lvx::AppendUtf8(out, c);  // a byte that is not UTF-8 shows as U+FFFD
        }
    }
    return out;
}

}  // namespace lvx::host
