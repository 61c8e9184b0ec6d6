// Writes the large document the extract benchmark (bench/extract_vs_imagemagick.sh) reads: 6000 x 4000,
// eight RGBA layers of different sizes and a merged image without alpha, all run-length compressed,
// with gradients, flat areas and a band of noise (the content of lamivex_decode_bench's document).
//
//   build/bin/lamivex_bench_document OUT.psd [WIDTH HEIGHT]
#include <cstdio>
#include <cstdlib>

#include "LargeDocument.h"

using namespace psdtest;

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s OUT.psd [WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    const int32_t W = argc == 4 ? std::atoi(argv[2]) : 6000, H = argc == 4 ? std::atoi(argv[3]) : 4000;
    if (W < 16 || H < 16 || W > 30000 || H > 30000) {
        std::fprintf(stderr, "WIDTH and HEIGHT must be 16 to 30000\n");
        return 2;
    }
    const Bytes bytes = bench::LargeDocument(W, H, 3, false).Build();
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
