// Native decoding at 16 bits: every layer's planes (LamivexDoc_DecodeChannel) of a 6000 x 4000
// document of 8 RGBA layers, stored run-length and ZIP with prediction, against the same layers at 8
// bits (the same pixel count and storage) and against psd-tools' numpy() of every layer; and the peak
// memory of a process that decodes every plane of the document against the planes it returns.
//
//   build/bin/lamivex_depth_bench [--small] [--repeat N] [--no-psd-tools]
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "PsdBuilder.h"
#include "TempFiles.h"
#include "lamivexdoc.h"

using namespace psdtest;
using Clock = std::chrono::steady_clock;

namespace {

enum class Storage { kRle, kZipPrediction };

// Sample i of a plane: a gradient, flat tiles and a band of noise, as the 8-bit decode benchmark's
// planes, at 16 bits the 8-bit value times 257 plus the low byte of a finer ramp (real 16-bit data).
uint16_t Sample16(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t seed, std::mt19937& random) {
    if (y < height / 3)
        return static_cast<uint16_t>((int64_t{x} * 65535) / std::max(1, width - 1) + seed * 257);
    if (y < 2 * height / 3) return static_cast<uint16_t>((((x / 64 + y / 64) % 4) * 60 + seed) * 257);
    return static_cast<uint16_t>(random());
}

// A plane as stored before compression: big-endian samples of depth bits, rows packed.
Bytes Plane(int32_t width, int32_t height, uint32_t seed, int depth) {
    const size_t bytes = static_cast<size_t>(depth / 8);
    Bytes plane(static_cast<size_t>(width) * static_cast<size_t>(height) * bytes);
    std::mt19937 random(seed);
    size_t at = 0;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint16_t v = Sample16(x, y, width, height, seed, random);
            if (depth == 16) plane[at++] = static_cast<uint8_t>(v >> 8);
            plane[at++] = static_cast<uint8_t>(depth == 16 ? v : v >> 8);
        }
    return plane;
}

// ZIP with prediction: each row's samples (bytes at 8 bits, big-endian words at 16) as differences from
// the sample before, then deflated.
Bytes ZipPredicted(Bytes plane, int32_t width, int32_t height, int depth) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = plane.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * (depth / 8);
        for (int32_t x = width - 1; x > 0; --x) {
            if (depth == 8) {
                row[x] = static_cast<uint8_t>(row[x] - row[x - 1]);
                continue;
            }
            const auto v = static_cast<uint16_t>(row[2 * x] << 8 | row[2 * x + 1]);
            const auto before = static_cast<uint16_t>(row[2 * x - 2] << 8 | row[2 * x - 1]);
            const auto d = static_cast<uint16_t>(v - before);
            row[2 * x] = static_cast<uint8_t>(d >> 8);
            row[2 * x + 1] = static_cast<uint8_t>(d);
        }
    }
    uLongf size = compressBound(static_cast<uLong>(plane.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, plane.data(), static_cast<uLong>(plane.size()), 1) != Z_OK) std::abort();
    out.resize(size);
    return out;
}

Channel Stored(int16_t id, const Bytes& plane, int32_t width, int32_t height, int depth, Storage storage) {
    if (storage == Storage::kZipPrediction)
        return Channel{id, 3, ZipPredicted(plane, width, height, depth), {}};
    return RleChannel(id, plane, width * (depth / 8), height);
}

// The document: 8 RGBA layers of different sizes, some reaching past the left edge (as the 8-bit decode
// benchmark's), a run-length merged image.
Bytes Build(int32_t width, int32_t height, int depth, Storage storage) {
    Document d;
    d.width = static_cast<uint32_t>(width);
    d.height = static_cast<uint32_t>(height);
    d.depth = static_cast<uint16_t>(depth);
    d.channelCount = 3;
    Bytes image;
    Put16(image, 1);
    Bytes rows;
    for (uint32_t k = 0; k < 3; ++k) {
        const RlePlane p = EncodeRle(Plane(width, height, 11 * k + 1, depth), width * (depth / 8), height);
        PutBytes(image, p.counts);
        PutBytes(rows, p.rows);
    }
    PutBytes(image, rows);
    d.imageData = image;
    for (int i = 0; i < 8; ++i) {
        const int32_t w = width * (8 - i) / 8, h = height * (4 + i % 4) / 8;
        const int32_t left = (width - w) / 2 - 100 * i, top = (height - h) / 3;
        Layer layer = LayerAt(Rect{left, top, left + w, top + h}, {}, "layer " + std::to_string(i));
        for (int16_t id : {-1, 0, 1, 2})
            layer.channels.push_back(
                Stored(id, Plane(w, h, static_cast<uint32_t>(i * 7 + id + 3), depth), w, h, depth, storage));
        d.layers.push_back(std::move(layer));
    }
    return d.Build();
}

struct Planes {
    std::vector<std::vector<uint8_t>> buffers;
    uint64_t samples = 0;
    uint64_t bytes = 0;
};

LamivexDoc* Open(const std::string& path) {
    LamivexDoc* doc = nullptr;
    LamivexError error{};
    if (LamivexDoc_Open(path.c_str(), 0, &doc, &error) != 0) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.message);
        std::exit(1);
    }
    return doc;
}

// Buffers for every channel of every layer, touched once.
Planes Allocate(LamivexDoc* doc) {
    Planes p;
    LamivexDocInfo info{};
    LamivexDoc_GetInfo(doc, &info);
    for (int32_t i = 0; i < info.layerCount; ++i)
        for (int32_t k = 0; k < LamivexDoc_GetChannelCount(doc, i); ++k) {
            LamivexChannel c{};
            c.size = sizeof c;
            LamivexDoc_GetChannel(doc, i, k, &c);
            p.buffers.emplace_back(c.planeSize, 0);
            p.bytes += c.planeSize;
            p.samples += uint64_t{static_cast<uint32_t>(c.rect.right - c.rect.left)} *
                         static_cast<uint32_t>(c.rect.bottom - c.rect.top);
        }
    return p;
}

void DecodeAll(LamivexDoc* doc, Planes& p) {
    LamivexDocInfo info{};
    LamivexDoc_GetInfo(doc, &info);
    size_t b = 0;
    LamivexError error{};
    for (int32_t i = 0; i < info.layerCount; ++i)
        for (int32_t k = 0; k < LamivexDoc_GetChannelCount(doc, i); ++k, ++b)
            if (LamivexDoc_DecodeChannel(doc, i, k, p.buffers[b].data(), p.buffers[b].size(), &error) != 0) {
                std::fprintf(stderr, "layer %d channel %d: %s\n", i, k, error.message);
                std::exit(1);
            }
}

// The median of repeat decodes of every plane (the document open, the buffers made once).
double DecodeSeconds(const std::string& path, int repeat, uint64_t* samples) {
    LamivexDoc* doc = Open(path);
    Planes p = Allocate(doc);
    *samples = p.samples;
    std::vector<double> times;
    for (int r = 0; r < repeat; ++r) {
        const auto start = Clock::now();
        DecodeAll(doc, p);
        times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    LamivexDoc_Close(doc);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// In this process, started afresh for it: the peak resident memory of a whole-document decode (open,
// buffers, every plane) against the planes' bytes, with and without the mapped file's pages.
int PeakMemory(const std::string& path) {
    LamivexDoc* doc = Open(path);
    Planes p = Allocate(doc);
    DecodeAll(doc, p);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    FILE* f = std::fopen(path.c_str(), "rb");
    std::fseek(f, 0, SEEK_END);
    const auto fileBytes = static_cast<double>(std::ftell(f));
    std::fclose(f);
    const double peak = static_cast<double>(usage.ru_maxrss) * 1024, planes = static_cast<double>(p.bytes);
    std::printf(
        "  peak memory of the whole process: %.0f MB for %.0f MB of planes (%.2fx); less the mapped file's "
        "%.0f MB: %.2fx\n",
        peak / 1e6, planes / 1e6, peak / planes, fileBytes / 1e6, (peak - fileBytes) / planes);
    LamivexDoc_Close(doc);
    return 0;
}

double PsdToolsSeconds(const std::string& path) {
    const std::string command = "/usr/bin/python3 " LVX_BENCH_DIR "/psdtools_numpy.py '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char line[64] = {};
    const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return got && line[0] != '-' ? std::atof(line) : -1;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t width = 6000, height = 4000;
    int repeat = 5;
    bool psdTools = true;
    if (argc == 3 && std::string(argv[1]) == "--peak") return PeakMemory(argv[2]);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--small") {
            width = 600;
            height = 400;
        } else if (a == "--repeat" && i + 1 < argc) {
            repeat = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--no-psd-tools") {
            psdTools = false;
        } else {
            std::printf("usage: %s [--small] [--repeat N] [--no-psd-tools]\n", argv[0]);
            return a == "--help" ? 0 : 2;
        }
    }
    TempFolder folder;
    struct Variant {
        const char* name;
        int depth;
        Storage storage;
        std::string path;
        uint64_t fileBytes;
    };
    std::vector<Variant> variants = {{"8-bit run-length", 8, Storage::kRle, "", 0},
                                     {"16-bit run-length", 16, Storage::kRle, "", 0},
                                     {"8-bit ZIP with prediction", 8, Storage::kZipPrediction, "", 0},
                                     {"16-bit ZIP with prediction", 16, Storage::kZipPrediction, "", 0}};
    for (Variant& v : variants) {
        const Bytes bytes = Build(width, height, v.depth, v.storage);
        v.path =
            folder.file(std::to_string(v.depth) + (v.storage == Storage::kRle ? "-rle" : "-zip") + ".psd");
        FILE* f = std::fopen(v.path.c_str(), "wb");
        if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) return 1;
        std::fclose(f);
        v.fileBytes = bytes.size();
    }
    std::printf("%d x %d, 8 RGBA layers; every layer's native planes, median of %d decodes\n", width, height,
                repeat);
    double eight = 0;
    for (const Variant& v : variants) {
        uint64_t samples = 0;
        const double s = DecodeSeconds(v.path, repeat, &samples);
        if (v.depth == 8) eight = s;  // the 8-bit document of the same storage, just before
        std::printf("%s (%.0f MB file): %.3f s, %.0f million samples/s", v.name,
                    static_cast<double>(v.fileBytes) / 1e6, s, static_cast<double>(samples) / s / 1e6);
        if (v.depth != 8) std::printf(", %.2fx the 8-bit decode of the same storage", s / eight);
        std::printf("\n");
        if (v.depth != 8 && psdTools) {
            const double pt = PsdToolsSeconds(v.path);
            if (pt > 0)
                std::printf("  psd-tools numpy() of every layer: %.2f s (with opening), ours %.1fx faster\n",
                            pt, pt / s);
            else
                std::printf("  psd-tools could not read it\n");
        }
        std::fflush(stdout);
        if (std::system(("'" + std::string(argv[0]) + "' --peak '" + v.path + "'").c_str()) != 0) return 1;
    }
    return 0;
}
