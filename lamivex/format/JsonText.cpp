#include "format/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace psd {

void JsonText::Separate() {
    if (afterKey)
        afterKey = false;
    else if (!first)
        text += ',';
    first = false;
}

void JsonText::Open(char bracket) {
    Separate();
    text += bracket;
    first = true;
}

void JsonText::Close(char bracket) {
    text += bracket;
    first = false;
}

void JsonText::Raw(std::string_view value) {
    Separate();
    text.append(value);
}

void JsonText::Key(std::string_view utf8) {
    String(utf8);
    text += ':';
    afterKey = true;
}

void JsonText::String(std::string_view utf8) {
    Separate();
    text += '"';
    for (const char c : utf8) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            text += escaped;
        } else {
            text += c;
        }
    }
    text += '"';
}

void JsonText::Number(double value) {
    if (!std::isfinite(value)) return Null();
    // The fewest digits that read back the same, whatever the locale, and always with a point or an
    // exponent, so that a reader keeps it a real number ("72.0", not "72").
    char digits[40];
    const auto result = std::to_chars(digits, digits + sizeof digits - 2, value);
    std::string_view text(digits, static_cast<size_t>(result.ptr - digits));
    if (text.find_first_of(".e") == std::string_view::npos) {
        *result.ptr = '.';
        result.ptr[1] = '0';
        text = std::string_view(digits, text.size() + 2);
    }
    Raw(text);
}

void JsonText::Integer(int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    Raw(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

}  // namespace psd
