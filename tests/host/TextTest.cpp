#include <gtest/gtest.h>

#include <cstring>

#include "LayerText.h"
#include "lvx/Utf8.h"

namespace lvx::host {
namespace {

// Layer names are read with the platform's one codec: a malformed sequence is one U+FFFD, and reading
// goes on at the first byte that does not belong to it.
TEST(Utf8, ReadsCodePointsAndReplacesWhatIsNotUtf8) {
    struct Case {
        std::string text;
        std::u32string expected;
    };
    const Case cases[] = {
        {"A\xC3\xA9\xE8\x83\x8C\xF0\x9F\x8E\xA8", U"A\u00E9\u80CC\U0001F3A8"},  // 1 to 4 bytes
        {"\xC0\xAF", U"\uFFFD"},                                                // overlong '/'
        {"\xED\xA0\x80", U"\uFFFD"},                                            // a surrogate
        {"\xF4\x90\x80\x80", U"\uFFFD"},                                        // beyond U+10FFFF
        {"\xE8\x83", U"\uFFFD"},                                                // cut short
        {"\xE8\x83"
         "a",
         U"\uFFFDa"},  // cut short before an ASCII letter, which is kept
        {"\xFF"
         "a",
         U"\uFFFDa"},
    };
    for (const Case& c : cases) {
        std::u32string got;
        for (size_t at = 0; at < c.text.size();)
            got.push_back(lvx::DecodeUtf8(c.text, at).value_or(lvx::kReplacementCharacter));
        EXPECT_EQ(got, c.expected) << c.text;
        std::string back;
        for (char32_t cp : c.expected)
            lvx::AppendUtf8(back, cp);
        if (c.expected.find(U'\uFFFD') == std::u32string::npos) {
            EXPECT_EQ(back, c.text);
        }
    }
}

TEST(LayerText, MaskStates) {
    LamivexMask mask{};
    EXPECT_STREQ(maskState(mask), "none");
    mask.present = 1;
    EXPECT_STREQ(maskState(mask), "off");
    mask.enabled = 1;
    EXPECT_STREQ(maskState(mask), "on");
}

TEST(LayerText, NamesCannotBreakTheTableOrCommandTheTerminal) {
    EXPECT_EQ(printableName("\xD0\xA4\xD0\xBE\xD0\xBD \xF0\x9F\x8E\xA8"),
              "\xD0\xA4\xD0\xBE\xD0\xBD \xF0\x9F\x8E\xA8");
    EXPECT_EQ(printableName("two\nlines\t\x1B[31mred\x7F"), "two\\x0alines\\x09\\x1b[31mred\\x7f");
    EXPECT_EQ(printableName("c1 \xC2\x9B"
                            "2J"),
              "c1 \\x9b2J");                                     // U+009B, the one-byte CSI
    EXPECT_EQ(printableName("bad \xFF!"), "bad \xEF\xBF\xBD!");  // not UTF-8: U+FFFD
}

// Text that would read as other text is escaped as \uNNNN: the bidirectional controls and the
// look-alikes of slashes; the letters of right-to-left scripts are not.
TEST(LayerText, NamesCannotReadAsOtherNames) {
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        {"\xE2\x80\xAEgnp.exe", "\\u202egnp.exe"},  // right-to-left override
        {"a\xE2\x80\xAA"
         "b\xE2\x80\xAB"
         "c\xE2\x80\xAC"
         "d\xE2\x80\xAD",
         "a\\u202ab\\u202bc\\u202cd\\u202d"},
        {"x\xE2\x81\xA6y\xE2\x81\xA9", "x\\u2066y\\u2069"},             // isolates
        {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "\\u200e\\u200f\\u061c"},  // marks
        {"etc\xE2\x88\x95passwd", "etc\\u2215passwd"},                  // division slash
        {"a\xE2\x81\x84"
         "b\xE2\xA7\xB8"
         "c\xEF\xBC\x8F"
         "d",
         "a\\u2044b\\u29f8c\\uff0fd"},
        {"back\xEF\xBC\xBCslash\xE2\x88\x96", "back\\uff3cslash\\u2216"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
         "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
        {"a/b\\c", "a/b\\c"},  // the real ones are plain to see
    };
    for (const Case& c : cases)
        EXPECT_EQ(printableName(c.name), c.shown) << c.name;
}

}  // namespace
}  // namespace lvx::host
