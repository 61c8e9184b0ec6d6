#include "exports/Lamivex.h"

#include "format/Parser.h"

CLamivex::CLamivex(const char* path, int32_t maxDimension)
    : file(path, lvx::GENERIC_READ, lvx::FILE_SHARE_READ, lvx::OPEN_EXISTING), mapping(file.handle) {
    psd.reader = CZanReader(mapping.view, mapping.size);
    ParseRules rules;
    rules.exports = true;
    rules.maxDimension = maxDimension;
    ParsePsd(psd, rules);
    decoder = std::make_unique<ImageDecoder>(psd, CZanPsdDecomp(), ChannelPositions::kDecoded);
}
