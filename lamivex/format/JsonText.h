// JSON text for the file's structures that the document interface hands out as text (descriptors,
// engine data ...): a writer that keeps the separators right, escapes strings and spells numbers the
// same on every system.
#ifndef LAMIVEX_FORMAT_JSONTEXT_H
#define LAMIVEX_FORMAT_JSONTEXT_H

#include <cstdint>
#include <string>
#include <string_view>

namespace psd {

class JsonText {
  public:
    // Containers; Key before every value of an object.
    void BeginObject() { Open('{'); }
    void EndObject() { Close('}'); }
    void BeginArray() { Open('['); }
    void EndArray() { Close(']'); }
    void Key(std::string_view utf8);

    // Values. Text is UTF-8; a byte that is not part of a well-formed sequence (a four-character code
    // of other bytes, damaged text) is taken as Latin-1, so that the JSON is always UTF-8. A number that
    // is not finite is written as null (JSON has no NaN).
    void String(std::string_view utf8);
    void Number(double value);
    void Integer(int64_t value);
    void Bool(bool value) { Raw(value ? "true" : "false"); }
    void Null() { Raw("null"); }
    // A member of an object: its key, then its value.
    void Member(std::string_view key, int64_t value) {
        Key(key);
        Integer(value);
    }
    void Member(std::string_view key, std::string_view utf8) {
        Key(key);
        String(utf8);
    }
    // A value already written as JSON text.
    void Embed(std::string_view json) { Raw(json); }

    const std::string& Text() const { return text; }
    // A decimal number spelled as JSON spells it, read in the C locale; 0 when it is not one.
    static double ReadNumber(const std::string& spelled);
    size_t Size() const { return text.size(); }

  private:
    void Open(char bracket);
    void Close(char bracket);
    void Raw(std::string_view value);
    void Separate();

    std::string text;
    bool first = true;      // nothing written yet in the current container
    bool afterKey = false;  // a key was written: its value follows without a comma
};

}  // namespace psd

#endif
