// The C side of bench/python_bench.py: writes its large document, and decodes every image of a document
// the way the Python package does (fresh buffers, one per image), timing itself without process start.
//
//   lamivex_python_bench_helper write OUT.psd WIDTH HEIGHT rle|raw
//   lamivex_python_bench_helper decode FILE.psd     (prints the seconds taken)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "PsdBuilder.h"
#include "lamivex.h"

using namespace psdtest;

namespace {

// A gradient, flat tiles and noise: runs that compress and noise that does not.
Bytes Content(int32_t w, int32_t h, uint32_t seed) {
    Bytes plane(static_cast<size_t>(w) * static_cast<size_t>(h));
    std::mt19937 random(seed);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = plane.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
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

int Write(const char* path, int32_t width, int32_t height, bool raw) {
    Document d;
    d.width = static_cast<uint32_t>(width);
    d.height = static_cast<uint32_t>(height);
    d.channelCount = 4;
    d.mergedCompression = raw ? 0 : 1;
    for (uint32_t k = 0; k < 4; ++k)
        d.mergedPlanes.push_back(Content(width, height, 11 * k + 1));
    // Eight layers of different sizes, some reaching past the left edge.
    for (int i = 0; i < 8; ++i) {
        const int32_t w = width * (8 - i) / 8, h = height * (4 + i % 4) / 8;
        const int32_t left = (width - w) / 2 - width / 60 * i, top = (height - h) / 3;
        Layer layer = LayerAt(Rect{left, top, left + w, top + h}, {}, "layer " + std::to_string(i));
        for (int16_t id : {-1, 0, 1, 2}) {
            const Bytes plane = Content(w, h, static_cast<uint32_t>(i * 7 + id + 3));
            layer.channels.push_back(raw ? RawChannel(id, plane) : RleChannel(id, plane, w, h));
        }
        d.layers.push_back(std::move(layer));
    }
    const Bytes bytes = d.Build();
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}

int Decode(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    if (Lamivex_Open(path, 30001, 0) != LAMIVEX_OK) return 1;
    std::vector<void*> buffers;
    const int32_t layers = Lamivex_GetLayerCount();
    int status = 0;
    for (int32_t i = -1; i < layers && status == 0; ++i) {
        ImageInfo info{};
        info.index = i;
        Lamivex_GetImageInfo(&info);
        const size_t size = static_cast<size_t>(info.bounds.right - info.bounds.left) *
                            static_cast<size_t>(info.bounds.bottom - info.bounds.top) * 4;
        void* buffer = std::malloc(std::max<size_t>(size, 4));  // fresh memory, as a new array is
        buffers.push_back(buffer);
        LamivexRect rect;
        if (buffer == nullptr ||
            Lamivex_GetImage(i, buffer, static_cast<uint32_t>(size), &rect) != LAMIVEX_OK)
            status = 1;
    }
    Lamivex_Close();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (void* buffer : buffers)
        std::free(buffer);
    std::printf("%.6f\n", seconds);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "write") == 0)
        return Write(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::strcmp(argv[5], "raw") == 0);
    if (argc == 3 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2]);
    std::fprintf(stderr, "usage: %s write OUT.psd WIDTH HEIGHT rle|raw | decode FILE.psd\n", argv[0]);
    return 2;
}
