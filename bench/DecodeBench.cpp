// Decoding speed: a large layered document (run-length and raw variants) decoded layer by layer into
// caller buffers, against a plain memcpy of the same number of output bytes.
//
//   build/bin/lamivex_decode_bench [--small] [--repeat N] [--help]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PsdBuilder.h"
#include "lamivex.h"

using namespace psdtest;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Realistic content: a gradient, flat areas, and a band of noise.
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

Document LargeDocument(uint16_t compression, int32_t W, int32_t H) {
    Document d;
    d.width = static_cast<uint32_t>(W);
    d.height = static_cast<uint32_t>(H);
    d.channelCount = 4;
    d.mergedCompression = compression;
    for (uint32_t k = 0; k < 4; ++k)
        d.mergedPlanes.push_back(Content(W, H, 11 * k + 1));
    for (int i = 0; i < 8; ++i) {
        const int32_t w = W * (8 - i) / 8, h = H * (4 + i % 4) / 8;
        const int32_t left = (W - w) / 2 - 100 * i, top = (H - h) / 3;
        Layer l = LayerAt(Rect{left, top, left + w, top + h}, {}, "layer " + std::to_string(i));
        for (int16_t id : {-1, 0, 1, 2}) {
            const Bytes plane = Content(w, h, static_cast<uint32_t>(i * 7 + id + 3));
            l.channels.push_back(compression == 0 ? RawChannel(id, plane) : RleChannel(id, plane, w, h));
        }
        d.layers.push_back(std::move(l));
    }
    return d;
}

// Buffers for every image of the open document, allocated and touched once.
void SizeBuffers(std::vector<std::vector<uint8_t>>& buffers, bool fresh, uint64_t& bytes) {
    const int32_t layers = Lamivex_GetLayerCount();
    buffers.resize(static_cast<size_t>(layers) + 1);
    bytes = 0;
    for (int32_t i = -1; i < layers; ++i) {
        ImageInfo info{};
        info.index = i;
        Lamivex_GetImageInfo(&info);
        const size_t size = static_cast<size_t>(info.bounds.right - info.bounds.left) *
                            static_cast<size_t>(info.bounds.bottom - info.bounds.top) * 4;
        std::vector<uint8_t>& b = buffers[static_cast<size_t>(i + 1)];
        if (fresh) {
            std::vector<uint8_t>().swap(b);
            b.reserve(size);  // untouched pages: the decode pays their faults
        } else if (b.size() != size) {
            b.assign(size, 0);
        }
        bytes += size;
    }
}

void Open(const char* path) {
    if (Lamivex_Open(path, 30001, 0) != LAMIVEX_OK) {
        std::fprintf(stderr, "cannot open the benchmark document\n");
        std::exit(1);
    }
}

// Decodes every image of the open document into its buffer; returns the seconds taken.
double DecodeAll(std::vector<std::vector<uint8_t>>& buffers, bool fresh) {
    const auto start = Clock::now();
    for (int32_t i = -1; i + 1 < static_cast<int32_t>(buffers.size()); ++i) {
        std::vector<uint8_t>& b = buffers[static_cast<size_t>(i + 1)];
        const size_t size = fresh ? b.capacity() : b.size();
        LamivexRect rect{};
        if (Lamivex_GetImage(i, b.data(), static_cast<uint32_t>(size), &rect) != LAMIVEX_OK) {
            std::fprintf(stderr, "decode of image %d failed\n", i);
            std::exit(1);
        }
    }
    return Seconds(start);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void Usage(FILE* to) {
    std::fprintf(to,
                 "usage: lamivex_decode_bench [--small] [--repeat N]\n"
                 "\n"
                 "Decodes a generated 6000 x 4000 document with 8 RGBA layers of different sizes and a\n"
                 "4-channel merged image (run-length, then raw) and prints the time of decoding every\n"
                 "image as a ratio to one memcpy of the same output bytes, timed side by side:\n"
                 "  in-process  the document open and its pages mapped, buffers allocated and touched\n"
                 "              once and reused (median of N runs, memcpy interleaved; default 7)\n"
                 "  fresh map   Lamivex_Open, decode, Lamivex_Close each run: the mapped file's pages\n"
                 "              are in the page cache but not yet in this process (median of N runs)\n"
                 "  fresh buf   one run into untouched buffers, whose page faults dominate\n"
                 "--small decodes a 600 x 400 document instead, for a quick check.\n");
}

}  // namespace

int main(int argc, char** argv) {
    bool small = false;
    int repeat = 7;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            Usage(stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--small") == 0) {
            small = true;
        } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) > 0) {
            repeat = std::atoi(argv[++i]);
        } else {
            Usage(stderr);
            return 2;
        }
    }
    const int32_t W = small ? 600 : 6000, H = small ? 400 : 4000;
    std::printf("document: %d x %d, 8 RGBA layers of different sizes plus a 4-channel merged image\n", W, H);
    std::printf("ratios are decode time / memcpy time of the same output bytes; medians of %d runs\n",
                repeat);
    for (uint16_t compression : {1, 0}) {
        const char* name = compression ? "run-length" : "raw";
        const Bytes bytes = LargeDocument(compression, W, H).Build();
        TempFile file(bytes);
        std::vector<std::vector<uint8_t>> buffers;
        uint64_t output = 0;

        Open(file.path());
        SizeBuffers(buffers, true, output);
        const double freshBuffers = DecodeAll(buffers, true);
        SizeBuffers(buffers, false, output);
        DecodeAll(buffers, false);  // maps the file's pages into the process
        Lamivex_Close();

        std::vector<uint8_t> from(output, 1), to(output, 2);
        std::vector<double> copy, inProcess, freshMap, open;
        for (int r = 0; r < repeat; ++r) {
            auto start = Clock::now();
            std::memcpy(to.data(), from.data(), output);
            copy.push_back(Seconds(start));

            start = Clock::now();
            Open(file.path());
            open.push_back(Seconds(start));
            freshMap.push_back(DecodeAll(buffers, false) + open.back());
            inProcess.push_back(DecodeAll(buffers, false));
            Lamivex_Close();
        }
        if (to[output / 2] != 1) std::printf("memcpy lost\n");
        const double c = Median(copy);
        std::printf("%-10s file %6.1f MB, output %6.1f MB, memcpy %.3f s, open %.3f ms\n", name,
                    bytes.size() / 1e6, output / 1e6, c, Median(open) * 1e3);
        std::printf("  in-process %.3f s  %6.0f MB/s  ratio %.2fx (limit %.1fx)\n", Median(inProcess),
                    output / 1e6 / Median(inProcess), Median(inProcess) / c, compression ? 2.5 : 1.2);
        std::printf("  fresh map  %.3f s  %6.0f MB/s  ratio %.2fx\n", Median(freshMap),
                    output / 1e6 / Median(freshMap), Median(freshMap) / c);
        std::printf("  fresh buf  %.3f s  %6.0f MB/s  ratio %.2fx (one run)\n", freshBuffers,
                    output / 1e6 / freshBuffers, freshBuffers / c);
    }
    return 0;
}
