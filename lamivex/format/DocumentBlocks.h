// The document's own blocks of additional information, stored after the layer records and the global
// layer mask information: the embedded and linked files of smart objects ("lnk2", "lnkD", "lnk3"),
// patterns, the layers of 16- and 32-bit documents ... Each is a signature ("8BIM" or "8B64"), a
// four-character key, a 4-byte length and its bytes, padded to a multiple of 4.
#ifndef LAMIVEX_FORMAT_DOCUMENTBLOCKS_H
#define LAMIVEX_FORMAT_DOCUMENTBLOCKS_H

#include <vector>

#include "file/ZanReader.h"
#include "format/LayerRecord.h"

// The blocks in area, in order. The walk ends at the first bytes that are not a whole block (the rest
// of a damaged area is not guessed at), so it never reads outside area.
std::vector<InfoBlock> ReadDocumentBlocks(const CZanBytes& area);

#endif
