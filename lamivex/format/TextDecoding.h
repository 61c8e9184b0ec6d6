// Layer names into UTF-8: the UTF-16 of the Unicode name block, and the stored (Pascal) name in the
// encoding its writer meant.
#ifndef LAMIVEX_TEXTDECODING_H
#define LAMIVEX_TEXTDECODING_H

#include <cstdint>
#include <string>

#include "file/ZanReader.h"

// count big-endian UTF-16 code units from units (proven to hold 2 * count bytes). Surrogate pairs become
// one character; a lone surrogate becomes U+FFFD. The name ends at the first NUL unit, as writers that
// store a terminator in the count mean.
std::string Utf16BeToUtf8(const CZanBytes& units, uint64_t count);

// A stored name: kept as it is when it is valid UTF-8 (other writers store UTF-8 there), else read as
// Mac Roman, the encoding Photoshop uses for it. ASCII is the same in all of them.
std::string PascalNameToUtf8(const CZanBytes& bytes);

bool IsValidUtf8(const uint8_t* text, uint64_t size);

#endif
