// lamivex-sample: writes the project's sample document (SampleDocument.h) to the path it is given.
#include <cstdio>
#include <cstring>

#include "SampleDocument.h"

int main(int argc, char** argv) {
    using lvx::sample::SampleKind;
    SampleKind kind = SampleKind::Rgb8;
    int at = 1;
    if (argc == 3 && std::strcmp(argv[1], "--cmyk") == 0) {
        kind = SampleKind::Cmyk8;
        at = 2;
    } else if (argc == 3 && std::strcmp(argv[1], "--16") == 0) {
        kind = SampleKind::Rgb16;
        at = 2;
    }
    if (argc != at + 1 || std::strcmp(argv[at], "--help") == 0) {
        const bool help = argc == 2;
        std::fprintf(
            help ? stdout : stderr,
            "Usage: lamivex-sample [--cmyk | --16] OUT.psd\nWrites the sample document: 8-bit RGB, or "
            "the same picture in CMYK or at 16 bits.\n");
        return help ? 0 : 2;
    }
    const char* path = argv[at];
    const psdtest::Bytes bytes = lvx::sample::sampleDocument(kind).Build();
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        std::perror(path);
        return 3;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !written) {
        std::perror(path);
        std::remove(path);
        return 3;
    }
    return 0;
}
