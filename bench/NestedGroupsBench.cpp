// Compositing cost against nesting depth: LamivexDoc_Composite of documents of N translucent layers
// over the whole canvas, flat, and nested one level per layer (each group holding a layer and the
// group below it) as pass-through groups, as pass-through groups at opacity 200 and as isolated groups
// (normal and multiply) with the nested group at the bottom of each group or above its layer. Prints, per
// document, the best time of a few rounds and the memory the composite took beyond the canvas (the peak of
// the process's resident memory during the call, over what it held before: allocations are given back to the
// system when freed, mallopt below). Linux only.
//
//   build/bin/lamivex_nested_groups_bench [--size WxH] [--levels N] [--rounds R]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "PsdBuilder.h"
#include "lamivexdoc.h"

using namespace psdtest;

namespace {

Bytes Divider(uint32_t type, const std::string& blendKey = "") {
    Bytes data;
    Put32(data, type);
    if (!blendKey.empty()) {
        PutText(data, "8BIM");
        PutText(data, blendKey);
    }
    return InfoBlock("lsct", data);
}

// Layer k: the whole canvas, its colour a function of k, alpha 160; run-length planes.
Layer Translucent(int32_t w, int32_t h, int k) {
    const auto v = [&](int c) { return static_cast<uint8_t>((37 * k + 85 * c) & 0xFF); };
    return LayerAt(Rect{0, 0, w, h},
                   {RleChannel(-1, Flat(w, h, 160), w, h), RleChannel(0, Flat(w, h, v(0)), w, h),
                    RleChannel(1, Flat(w, h, v(1)), w, h), RleChannel(2, Flat(w, h, v(2)), w, h)},
                   "layer " + std::to_string(k));
}

// levels layers, flat (blend empty) or each inside a group of its own with the group of the ones below
// (below it, or above it when layerFirst).
Bytes Nested(int32_t w, int32_t h, int levels, const std::string& blend, uint8_t opacity, bool layerFirst) {
    std::vector<Layer> layers;
    for (int k = 0; k < levels; ++k) {
        if (!blend.empty()) {
            Layer end = LayerAt(Rect{}, {}, "</Layer group>");
            end.additionalInfo = {Divider(3)};
            layers.insert(layers.begin(), end);
        }
        if (layerFirst && !blend.empty())
            layers.insert(layers.begin() + 1, Translucent(w, h, k));
        else
            layers.push_back(Translucent(w, h, k));
        if (!blend.empty()) {
            Layer folder = LayerAt(Rect{}, {}, "group " + std::to_string(k));
            folder.additionalInfo = {Divider(1, blend)};
            folder.opacity = opacity;
            layers.push_back(folder);
        }
    }
    Document d = Canvas(static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    d.layers = layers;
    return d.Build();
}

long ResidentKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
    return -1;
}

struct Figures {
    int32_t code = 0;
    double seconds = 1e9;
    double extraMiB = 0;
};

Figures Measure(const Bytes& bytes, int rounds) {
    Figures f;
    LamivexDoc* doc = nullptr;
    LamivexError error{};
    if (LamivexDoc_OpenMemory(bytes.data(), bytes.size(), 30001, &doc, &error) != LAMIVEX_OK) {
        std::fprintf(stderr, "cannot open: %s\n", error.message);
        std::exit(1);
    }
    LamivexDocInfo info{};
    LamivexDoc_GetInfo(doc, &info);
    std::vector<uint8_t> canvas(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) * 4, 1);
    for (int r = 0; r < rounds; ++r) {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
        const long before = ResidentKiB("VmRSS:");
        const auto start = std::chrono::steady_clock::now();
        f.code = LamivexDoc_Composite(doc, nullptr, canvas.data(), canvas.size(), nullptr, nullptr, &error);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        f.seconds = std::min(f.seconds, s);
        f.extraMiB = std::max(f.extraMiB, (ResidentKiB("VmHWM:") - before) / 1024.0);
        if (f.code != LAMIVEX_OK) {
            std::fprintf(stderr, "composite: %s (code %d)\n", error.message, f.code);
            break;
        }
    }
    LamivexDoc_Close(doc);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int32_t width = 2000, height = 2000;
    int levels = 60, rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--size" && i + 1 < argc && std::sscanf(argv[i + 1], "%dx%d", &width, &height) == 2) {
            ++i;
        } else if (a == "--levels" && i + 1 < argc) {
            levels = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: %s [--size WxH] [--levels N] [--rounds R]\n", argv[0]);
            return 2;
        }
    }
    // Freed blocks go back to the system at once, so that the resident peak of each call is its own.
    mallopt(M_MMAP_THRESHOLD, 64 * 1024);
    mallopt(M_TRIM_THRESHOLD, 0);
    struct Case {
        const char* name;
        std::string blend;
        uint8_t opacity;
        bool layerFirst;
    };
    const Case cases[] = {{"flat", "", 255, false},
                          {"nested pass-through", "pass", 255, false},
                          {"nested pass-through, opacity 200", "pass", 200, false},
                          {"nested isolated (normal), group at the bottom", "norm", 255, false},
                          {"nested isolated (normal), layer at the bottom", "norm", 255, true},
                          {"nested isolated (multiply), layer at the bottom", "mul ", 255, true}};
    std::printf("%d layers over %d x %d (canvas %.1f MiB), best of %d rounds\n\n", levels, width, height,
                width * double(height) * 4 / 1048576.0, rounds);
    std::printf(
        "| Document | File | Composite | Against flat | Memory beyond the canvas |\n|---|---|---|---|---|\n");
    double flat = 0;
    for (const Case& c : cases) {
        const Bytes bytes = Nested(width, height, levels, c.blend, c.opacity, c.layerFirst);
        const Figures f = Measure(bytes, rounds);
        if (c.blend.empty()) flat = f.seconds;
        std::printf("| %s | %.1f MB | %.3f s | %.2fx | %.1f MiB |\n", c.name, bytes.size() / 1e6, f.seconds,
                    f.seconds / flat, f.extraMiB);
        std::fflush(stdout);
    }
    return 0;
}
