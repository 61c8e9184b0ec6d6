#include "format/EngineData.h"

#include <cstring>
#include <string_view>
#include <vector>

#include "format/JsonText.h"
#include "format/TextDecoding.h"
#include "lvx/Utf8.h"

namespace psd {

namespace {

bool IsSpace(uint8_t c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == 0;
}

bool IsDelimiter(uint8_t c) {
    return IsSpace(c) || c == '[' || c == ']' || c == '<' || c == '>' || c == '(' || c == '/';
}

class Converter {
  public:
    Converter(const uint8_t* data, uint64_t size) : data(data), size(size) {}

    bool Run(std::string& json, std::string& failure) {
        SkipSpace();
        if (!Starts("<<")) return Fail("no dictionary at its start", failure);
        if (!Value(1)) return Fail(problem, failure);
        json = out.Text();
        return true;
    }

  private:
    bool Fail(const std::string& why, std::string& failure) {
        failure = "engine data: " + why;
        return false;
    }
    bool Stop(const char* what) {
        problem = std::string(what) + " at byte " + std::to_string(at);
        return false;
    }

    void SkipSpace() {
        while (at < size && IsSpace(data[at]))
            ++at;
    }
    bool Starts(const char* token) const {
        const size_t n = std::strlen(token);
        return size - at >= n && std::memcmp(data + at, token, n) == 0;
    }
    // The bare word at the position: letters, digits, signs and dots up to a delimiter.
    std::string_view Word() const {
        uint64_t end = at;
        while (end < size && !IsDelimiter(data[end]))
            ++end;
        return {reinterpret_cast<const char*>(data + at), static_cast<size_t>(end - at)};
    }

    bool Value(int depth) {
        if (depth > kEngineDataMaxDepth) return Stop("nesting too deep");
        SkipSpace();
        if (at >= size) return Stop("the data ends where a value is expected");
        if (Starts("<<")) return Dictionary(depth);
        if (data[at] == '[') return Array(depth);
        if (data[at] == '(') return String();
        if (data[at] == '/') {
            ++at;
            const std::string_view name = Word();
            at += name.size();
            out.String(name);
            return true;
        }
        const std::string_view word = Word();
        if (word.empty()) return Stop("an unknown token");
        at += word.size();
        if (word == "true" || word == "false") {
            out.Bool(word == "true");
            return true;
        }
        return Number(word);
    }

    bool Dictionary(int depth) {
        at += 2;
        out.BeginObject();
        for (;;) {
            SkipSpace();
            if (Starts(">>")) {
                at += 2;
                out.EndObject();
                return true;
            }
            if (at >= size) return Stop("the data ends inside a dictionary");
            if (data[at] != '/') return Stop("a dictionary key without its slash");
            ++at;
            const std::string_view key = Word();
            at += key.size();
            out.Key(key);
            if (!Value(depth + 1)) return false;
        }
    }

    bool Array(int depth) {
        ++at;
        out.BeginArray();
        for (;;) {
            SkipSpace();
            if (at < size && data[at] == ']') {
                ++at;
                out.EndArray();
                return true;
            }
            if (at >= size) return Stop("the data ends inside an array");
            if (!Value(depth + 1)) return false;
        }
    }

    // "(" bytes ")" where "\x" stands for x; UTF-16 after a byte order mark, else one byte a character.
    bool String() {
        const uint64_t start = at;
        ++at;
        std::vector<uint8_t> bytes;
        for (;;) {
            if (at >= size) {
                at = start;
                return Stop("a string without its end");
            }
            uint8_t c = data[at++];
            if (c == ')') break;
            if (c == '\\' && at < size) c = data[at++];
            bytes.push_back(c);
        }
        std::string utf8;
        if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
            CZanBytes units;
            CZanReader(bytes.data(), bytes.size()).TakeAt(2, bytes.size() - 2, units);
            utf8 = Utf16BeToUtf8(units, units.Size() / 2);
        } else {
            for (const uint8_t c : bytes)
                lvx::AppendUtf8(utf8, c);
        }
        out.String(utf8);
        return true;
    }

    // An integer ("-12") or a decimal ("-.5", "1.25"), written as JSON spells it; any other word (the
    // engine's own tags) as a string.
    bool Number(std::string_view word) {
        size_t i = word[0] == '-' ? 1 : 0;
        const size_t digitsStart = i;
        while (i < word.size() && word[i] >= '0' && word[i] <= '9')
            ++i;
        const size_t whole = i - digitsStart;
        size_t fraction = 0;
        if (i < word.size() && word[i] == '.') {
            ++i;
            while (i < word.size() && word[i] >= '0' && word[i] <= '9') {
                ++i;
                ++fraction;
            }
        }
        if (i != word.size() || whole + fraction == 0) {
            out.String(word);
            return true;
        }
        if (fraction == 0 && word.find('.') == std::string_view::npos && whole <= 18) {
            int64_t value = 0;
            for (size_t k = digitsStart; k < word.size(); ++k)
                value = value * 10 + (word[k] - '0');
            out.Integer(word[0] == '-' ? -value : value);
            return true;
        }
        // A decimal: JSON wants a digit before the point and after it.
        std::string spelled(word.substr(0, digitsStart));
        spelled += whole == 0 ? "0" : std::string(word.substr(digitsStart, whole));
        spelled += '.';
        spelled += fraction == 0 ? "0" : std::string(word.substr(digitsStart + whole + 1, fraction));
        out.Number(JsonText::ReadNumber(spelled));
        return true;
    }

    const uint8_t* data;
    uint64_t size;
    uint64_t at = 0;
    JsonText out;
    std::string problem;
};

}  // namespace

bool EngineDataToJson(const CZanBytes& bytes, std::string& json, std::string& failure) {
    Converter converter(bytes.Data(), bytes.Size());
    return converter.Run(json, failure);
}

}  // namespace psd
