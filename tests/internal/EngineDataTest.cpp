// The text engine's data as JSON: every kind of value, strings in UTF-16 and with escapes, the numbers
// JSON spells otherwise, and damaged data refused with a reason instead of read past its end.
#include <gtest/gtest.h>

#include <string>

#include "format/EngineData.h"

namespace {

std::string Convert(const std::string& data, std::string* failure = nullptr) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    CZanBytes view;
    CZanReader(bytes, data.size()).TakeAt(0, data.size(), view);
    std::string json, why;
    const bool ok = psd::EngineDataToJson(view, json, why);
    if (failure != nullptr) *failure = why;
    return ok ? json : "";
}

std::string Utf16(const std::u16string& text) {
    std::string bytes = "\xFE\xFF";
    for (const char16_t c : text) {
        bytes += static_cast<char>(c >> 8);
        bytes += static_cast<char>(c & 0xFF);
    }
    return bytes;
}

TEST(EngineData, ValuesOfEveryKind) {
    const std::string data = "\n\n<<\n\t/EngineDict\n\t<<\n\t\t/Editor\n\t\t<<\n\t\t\t/Text (" + Utf16(u"Hi\r") +
                             ")\n\t\t>>\n\t\t/Runs [ 3 -1 .5 -.25 2.0 1. ]\n\t\t/On true /Off false\n"
                             "\t\t/Name /Helvetica\n\t\t/Empty [ ]\n\t>>\n>>\0\0";
    EXPECT_EQ(Convert(data), "{\"EngineDict\":{\"Editor\":{\"Text\":\"Hi\\u000d\"},\"Runs\":[3,-1,0.5,-0.25,2.0,1.0],"
                             "\"On\":true,\"Off\":false,\"Name\":\"Helvetica\",\"Empty\":[]}}");
}

TEST(EngineData, StringsKeepWhatTheirEscapesStandFor) {
    // A ")" or "\" inside a string is escaped with "\"; the escape may fall inside a UTF-16 unit.
    std::string text = Utf16(u"a(b)c\\");
    std::string escaped;
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') escaped += '\\';
        escaped += c;
    }
    EXPECT_EQ(Convert("<< /T (" + escaped + ") >>"), "{\"T\":\"a(b)c\\\\\"}");
    // Surrogate pairs join; a lone surrogate is U+FFFD. Without a byte order mark, one byte a character.
    EXPECT_EQ(Convert("<< /E (" + Utf16(u"\U0001F47D\xD800") + ") /L (hwid) >>"),
              "{\"E\":\"\xF0\x9F\x91\xBD\xEF\xBF\xBD\",\"L\":\"hwid\"}");
}

TEST(EngineData, DamagedDataIsRefusedWithItsPlace) {
    struct Case {
        std::string data;
        const char* why;
    };
    const Case cases[] = {
        {"", "engine data: no dictionary at its start"},
        {"  [ 1 ]", "engine data: no dictionary at its start"},
        {"<< /A 1", "engine data: the data ends inside a dictionary at byte 7"},
        {"<< /A [ 1 2", "engine data: the data ends inside an array at byte 11"},
        {"<< /A (abc >>", "engine data: a string without its end at byte 6"},
        {"<< A 1 >>", "engine data: a dictionary key without its slash at byte 3"},
        {"<< /A >>", "engine data: an unknown token at byte 6"},
        {"<< /A", "engine data: the data ends where a value is expected at byte 5"},
    };
    for (const Case& c : cases) {
        std::string failure;
        EXPECT_EQ(Convert(c.data, &failure), "") << c.data;
        EXPECT_EQ(failure, c.why) << c.data;
    }
}

TEST(EngineData, NestingIsBounded) {
    std::string deep;
    for (int i = 0; i < 100; ++i)
        deep += "<< /A ";
    std::string failure;
    EXPECT_EQ(Convert(deep, &failure), "");
    EXPECT_NE(failure.find("nesting too deep"), std::string::npos) << failure;
    std::string fine;
    for (int i = 0; i < 10; ++i)
        fine += "<< /A ";
    fine += "1";
    for (int i = 0; i < 10; ++i)
        fine += " >>";
    EXPECT_NE(Convert(fine), "");
}

}  // namespace
