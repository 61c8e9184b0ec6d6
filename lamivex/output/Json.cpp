#include "Json.h"

#include <charconv>
#include <cstdio>

#include "lvx/Utf8.h"

namespace lvx::output {

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (size_t at = 0; at < utf8.size(); ++at) {
        const char c = utf8[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            // Text that would read as other text is escaped (the same string to a JSON reader); the rest,
            // and bytes that are not UTF-8, are copied.
            size_t next = at;
            const auto decoded = lvx::DecodeUtf8(utf8, next);
            if (decoded && lvx::IsMisleading(*decoded)) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(*decoded));
                out += escaped;
                at = next - 1;
                continue;
            }
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (byte < 0x20 || byte == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
                    out += escaped;
                } else {
                    out.push_back(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string jsonRect(const LamivexRect& rect) {
    return "{\"left\": " + std::to_string(rect.left) + ", \"top\": " + std::to_string(rect.top) +
           ", \"right\": " + std::to_string(rect.right) + ", \"bottom\": " + std::to_string(rect.bottom) +
           "}";
}

std::string jsonNumber(double value) {
    if (!(value == value) || value > 1e308 || value < -1e308) return "null";  // JSON has no NaN or infinity
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string jsonMask(const LamivexMask& mask) {
    if (!mask.present) return "null";
    return "{\"enabled\": " + std::string(mask.enabled ? "true" : "false") +
           ", \"bounds\": " + jsonRect(mask.rect) +
           ", \"defaultColor\": " + std::to_string(mask.defaultColor) +
           ", \"flags\": " + std::to_string(mask.flags) + ", \"density\": " + std::to_string(mask.density) +
           ", \"feather\": " + (mask.hasFeather ? jsonNumber(mask.feather) : "null") + "}";
}

}  // namespace lvx::output
