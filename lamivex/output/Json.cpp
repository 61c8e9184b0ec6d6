/*
 * Builds the JSON fragments that the manifest and info output share. Each function returns a
 * finished piece of text, and callers paste these pieces together, so escaping and number spelling
 * are decided in one place. No state is kept between calls.
 */
#include "Json.h"

#include <charconv>
#include <cstdio>

namespace lvx::output {

std::string jsonString(std::string_view utf8) {
    std::string out = "\"";
    for (char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        // The switch is on the char, while the range test below uses the unsigned byte, so bytes
        // 0x80 and above fall to the default branch and are copied unchanged; multi-byte UTF-8
        // sequences therefore pass through as they are.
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
    // value == value is false only for NaN, and the ±1e308 bounds catch both infinities (along
    // with finite values beyond 1e308).
    if (!(value == value) || value > 1e308 || value < -1e308) return "null";  // JSON has no NaN or infinity
    char text[32];
    // to_chars with no format or precision gives the shortest text that reads back as the same
    // double, independent of locale; 32 bytes covers every double's form.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string jsonMask(const LamivexMask& mask) {
    // An absent mask is a plain null rather than an object, and inside a mask, feather is null
    // when hasFeather says there is none.
    if (!mask.present) return "null";
    return "{\"enabled\": " + std::string(mask.enabled ? "true" : "false") +
           ", \"bounds\": " + jsonRect(mask.rect) +
           ", \"defaultColor\": " + std::to_string(mask.defaultColor) +
           ", \"flags\": " + std::to_string(mask.flags) + ", \"density\": " + std::to_string(mask.density) +
           ", \"feather\": " + (mask.hasFeather ? jsonNumber(mask.feather) : "null") + "}";
}

}  // namespace lvx::output
