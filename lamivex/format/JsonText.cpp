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

namespace {

// The length of the well-formed UTF-8 sequence at the start of bytes (no overlong forms, surrogates or
// code points past U+10FFFF), or 0.
size_t SequenceLength(std::string_view bytes) {
    const auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    const size_t length = lead < 0x80   ? 1
                          : lead < 0xC2 ? 0
                          : lead < 0xE0 ? 2
                          : lead < 0xF0 ? 3
                          : lead < 0xF5 ? 4
                                        : 0;
    if (length == 0 || length > bytes.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((at(i) & 0xC0) != 0x80) return 0;
    if (length == 3 && ((lead == 0xE0 && at(1) < 0xA0) || (lead == 0xED && at(1) > 0x9F))) return 0;
    if (length == 4 && ((lead == 0xF0 && at(1) < 0x90) || (lead == 0xF4 && at(1) > 0x8F))) return 0;
    return length;
}

}  // namespace

void JsonText::String(std::string_view utf8) {
    Separate();
    text += '"';
    for (size_t i = 0; i < utf8.size();) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        const size_t length = SequenceLength(utf8.substr(i));
        if (length > 1) {
            text.append(utf8.substr(i, length));
            i += length;
            continue;
        }
        if (length == 0) {
            // A byte that is not UTF-8 (a four-character code of other bytes): taken as Latin-1.
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        } else if (c == '"' || c == '\\') {
            text += '\\';
            text += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            text += escaped;
        } else {
            text += c;
        }
        ++i;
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
