#pragma once

#include <string>
#include <string_view>

#include "lamivexdoc.h"

namespace lvx::host {

// Fields of a layer as info prints them (the kind and the blend key: LayerWords.h of the output
// library, which the manifest uses too).

// The user mask: "none", "on" or "off".
const char* maskState(const LamivexMask& mask);
// A name for one line of the table: control characters (C0, DEL and C1) written as \xNN, so a name can
// neither break the line nor send the terminal a command; bytes that are not UTF-8 become U+FFFD.
std::string printableName(std::string_view utf8);

}  // namespace lvx::host
