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
#include <string>
#include <vector>

#include "LargeDocument.h"
#include "lamivex.h"

using namespace psdtest;

namespace {

int Write(const char* path, int32_t width, int32_t height, bool raw) {
    const Bytes bytes = bench::LargeDocument(width, height, 4, raw).Build();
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
