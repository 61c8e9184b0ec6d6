#include "ResultText.h"

namespace lvx::host {

namespace {

struct ResultTextEntry {
    bool decode;     // overrides the open entry of the same code while decoding
    bool isDefault;  // the text for codes the table lacks
    int32_t code;
    const char* text;
};

// The table is shared with the Python package, so both hosts say the same thing.
constexpr ResultTextEntry kResultTexts[] = {
#include "ResultTexts.inc"
};

const char* lookup(bool decode, int32_t code) {
    for (const ResultTextEntry& entry : kResultTexts) {
        if (entry.decode == decode && !entry.isDefault && entry.code == code) return entry.text;
    }
    return nullptr;
}

}  // namespace

std::string openFailureText(int32_t code) {
    if (const char* text = lookup(false, code)) return text;
    for (const ResultTextEntry& entry : kResultTexts) {
        if (!entry.decode && entry.isDefault) return entry.text;
    }
    return {};  // unreachable: the table's generator insists on an open default
}

std::string decodeFailureText(int32_t code) {
    if (const char* text = lookup(true, code)) return text;
    return openFailureText(code);
}

std::string withCode(const std::string& what, int32_t code) {
    return what + " (code " + std::to_string(code) + ")";
}

}  // namespace lvx::host
