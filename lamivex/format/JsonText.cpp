#include "format/JsonText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <locale>
#include <sstream>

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

double JsonText::ReadNumber(const std::string& text) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    return value;
}

void JsonText::Number(double value) {
    if (!std::isfinite(value)) return Null();
    // The fewest significant digits that read back the same, in the C locale whatever the host's (with
    // streams: not every C++ library has std::to_chars for floating point); plain decimals from 1e-5 to
    // 1e17, always with a point ("72.0", not "72", so that a reader keeps it a real number), and an
    // exponent outside them.
    std::ostringstream out;
    out.imbue(std::locale::classic());
    std::string scientific;
    int digits = 1;
    for (; digits <= 17; ++digits) {
        out.str("");
        out << std::scientific << std::setprecision(digits - 1) << value;
        scientific = out.str();
        if (ReadNumber(scientific) == value) break;
    }
    const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    if (exponent < -5 || exponent >= 17) return Raw(scientific);
    out.str("");
    out << std::fixed << std::setprecision(std::max(0, digits - 1 - exponent)) << value;
    std::string spelled = out.str();
    if (spelled.find('.') == std::string::npos) spelled += ".0";
    Raw(spelled);
}

void JsonText::Integer(int64_t value) {
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    Raw(std::string_view(digits, static_cast<size_t>(result.ptr - digits)));
}

}  // namespace psd
