#include "exports/Lamivex.h"

#include "format/Parser.h"

CLamivex::CLamivex(const char* path, int32_t maxDimension)
    : file(path, lvx::GENERIC_READ, lvx::FILE_SHARE_READ, lvx::OPEN_EXISTING), mapping(file.handle) {
    psd.reader = CZanReader(mapping.view, mapping.size);
    ParseRules rules;
    rules.exports = true;
    rules.maxDimension = maxDimension;
    try {
        ParsePsd(psd, rules);
    } catch (...) {
        CheckFile();
        throw;
    }
    CheckFile();
    decoder = std::make_unique<ImageDecoder>(psd, CZanPsdDecomp(), ChannelPositions::kDecoded);
}

void CLamivex::CheckFile() const {
    fileChanged = fileChanged || mapping.Lost(file.handle);
    if (fileChanged) throw CoreError{LAMIVEX_OUT_OF_FILE, "the file changed while it was read"};
}
