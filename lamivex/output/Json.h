// JSON texts as the manifest and the program's info --json write them: the same spelling everywhere.
#pragma once

#include <string>
#include <string_view>

#include "lamivexdoc.h"

namespace lvx::output {

// A JSON string literal (with its quotes) for UTF-8 text: quotes, backslashes and control bytes escaped.
std::string jsonString(std::string_view utf8);
// {"left": L, "top": T, "right": R, "bottom": B}
std::string jsonRect(const LamivexRect& rect);
// The shortest text that reads back as value (the same on every system).
std::string jsonNumber(double value);
// A user mask: null, or {"enabled", "bounds", "defaultColor", "flags", "density", "feather"}.
std::string jsonMask(const LamivexMask& mask);

}  // namespace lvx::output
