// Writes the large document the extract benchmark (bench/extract_vs_imagemagick.sh) reads: 6000 x 4000,
// eight RGBA layers of different sizes and a merged image without alpha, all run-length compressed,
// with gradients, flat areas and a band of noise (the content of lamivex_decode_bench's document).
//
//   build/bin/lamivex_bench_document OUT.psd [WIDTH HEIGHT]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "PsdBuilder.h"

using namespace psdtest;

namespace {

Bytes Content(int32_t w, int32_t h, uint32_t seed) {
    Bytes plane(static_cast<size_t>(w) * h);
    std::mt19937 random(seed);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = plane.data() + static_cast<size_t>(y) * w;
        for (int32_t x = 0; x < w; ++x) {
            if (y < h / 3)
                row[x] = static_cast<uint8_t>((x * 255) / std::max(1, w - 1) + seed);
            else if (y < 2 * h / 3)
                row[x] = static_cast<uint8_t>(((x / 64 + y / 64) % 4) * 60 + seed);
            else
                row[x] = static_cast<uint8_t>(random());
        }
    }
    return plane;
}

Document LargeDocument(int32_t W, int32_t H) {
    Document d;
    d.width = static_cast<uint32_t>(W);
    d.height = static_cast<uint32_t>(H);
    d.channelCount = 3;
    d.mergedCompression = 1;
    for (uint32_t k = 0; k < 3; ++k)
        d.mergedPlanes.push_back(Content(W, H, 11 * k + 1));
    for (int i = 0; i < 8; ++i) {
        const int32_t w = W * (8 - i) / 8, h = H * (4 + i % 4) / 8;
        const int32_t left = (W - w) / 2 - 100 * i, top = (H - h) / 3;
        Layer l = LayerAt(Rect{left, top, left + w, top + h}, {}, "layer " + std::to_string(i));
        for (int16_t id : {-1, 0, 1, 2})
            l.channels.push_back(RleChannel(id, Content(w, h, static_cast<uint32_t>(i * 7 + id + 3)), w, h));
        d.layers.push_back(std::move(l));
    }
    return d;
}

}  // namespace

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
    const Bytes bytes = LargeDocument(W, H).Build();
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() ||
        std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
