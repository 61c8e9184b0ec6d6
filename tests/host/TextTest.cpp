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

}  // namespace
}  // namespace lvx::host
