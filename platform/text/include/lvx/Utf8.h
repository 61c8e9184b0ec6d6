// UTF-8, the form every text of the platform services takes, and its conversion from and to UTF-16,
// the form of automation strings. One decoder serves the dialogs, which refuse a malformed text, and
// the component layer, which turns each malformed sequence into U+FFFD.
#ifndef LVX_UTF8_H
#define LVX_UTF8_H

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lvx {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The code point of the sequence that starts at text[at], with at moved past it. A malformed sequence
// (a lead byte that starts none, a missing continuation byte, an overlong form, a surrogate, a value
// beyond U+10FFFF) gives nothing, with at moved to the first byte that does not belong to it: past a
// complete sequence of a refused value, else past the bytes that fit.
inline std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    std::size_t extra;
    char32_t c, lowest;
    if (lead < 0x80) return lead;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, c = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, c = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, c = lead & 0x07, lowest = 0x10000;
    } else {
        return std::nullopt;
    }
    for (; extra > 0; --extra, ++at) {
        if (at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) return std::nullopt;
        c = c << 6 | (static_cast<unsigned char>(text[at]) & 0x3F);
    }
    if (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return c;
}

// Appends the UTF-8 form of a code point (a valid one: at most U+10FFFF, no surrogate).
inline void AppendUtf8(std::string& text, char32_t c) {
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | c >> 18);
        text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Appends the UTF-16 form of a code point: one unit, or a surrogate pair beyond U+FFFF.
inline void AppendUtf16(std::u16string& text, char32_t c) {
    if (c < 0x10000) {
        text += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        text += static_cast<char16_t>(0xD800 | c >> 10);
        text += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// The conversions never fail: a malformed UTF-8 sequence or an unpaired surrogate becomes U+FFFD.
inline std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();)
        AppendUtf16(out, DecodeUtf8(text, at).value_or(kReplacementCharacter));
    return out;
}

inline std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = kReplacementCharacter;
        AppendUtf8(out, c);
    }
    return out;
}

// Characters that make text read as other text: the bidirectional controls (the Arabic letter mark,
// the left-to-right and right-to-left marks, embeddings, overrides and isolates), which reorder what
// surrounds them ("\u202Egnp.exe" shows as "exe.png"), and the look-alikes of '/' and '\\', which show
// a path where there is none.
inline constexpr bool IsMisleading(char32_t c) {
    constexpr char32_t kMisleading[] = {
        0x061C, 0x200E, 0x200F,                                          // marks
        0x202A, 0x202B, 0x202C, 0x202D, 0x202E,                          // embeddings, overrides
        0x2066, 0x2067, 0x2068, 0x2069,                                  // isolates
        0x1735, 0x2041, 0x2044, 0x2215, 0x2571, 0x27CB, 0x29F8, 0x3033,  // like '/'
        0xFF0F,                                                          // the fullwidth solidus
        0x2216, 0x2572, 0x27CD, 0x29F5, 0x29F9, 0xFE68, 0xFF3C,          // like '\\'
    };
    for (const char32_t m : kMisleading) {
        if (m == c) return true;
    }
    return false;
}

}  // namespace lvx

#endif
