// The native side of bench/web_bench.mjs: the work the benchmark times in the WebAssembly build, done by
// the native library on the same document, so that the two can be compared as a ratio. Decoding: open
// from memory, every layer (its mask left out, as readPsd gives it) and the merged image, each into a
// new buffer, close. Compositing: LamivexDoc_Composite of the whole document on an open document.
// Prints the median milliseconds of each as one JSON object.
//
//   lamivex_web_bench_native FILE.psd [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "lamivexdoc.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

[[noreturn]] void Fail(const char* what, const LamivexError& error) {
    std::fprintf(stderr, "%s: %s (code %d)\n", what, error.message, static_cast<int>(error.code));
    std::exit(1);
}

// A buffer of n bytes that is written by the decoder, as a JavaScript array would be: no pages touched
// in advance.
std::unique_ptr<unsigned char[]> Buffer(uint64_t n) {
    return std::unique_ptr<unsigned char[]>(new unsigned char[n ? n : 1]);
}

void DecodeEverything(const std::vector<unsigned char>& bytes) {
    LamivexDoc* doc = nullptr;
    LamivexError error{};
    if (LamivexDoc_OpenMemory(bytes.data(), bytes.size(), 30001, &doc, &error) != 0) Fail("open", error);
    LamivexDocInfo info;
    LamivexDoc_GetInfo(doc, &info);
    for (int32_t i = 0; i < info.layerCount; ++i) {
        LamivexLayer layer;
        LamivexDoc_GetLayer(doc, i, &layer);
        const uint64_t size = LamivexDoc_ImageSize(&layer.bounds);
        if (layer.kind == LAMIVEX_KIND_GROUP || size == 0) continue;
        auto pixels = Buffer(size);
        if (LamivexDoc_DecodeLayer(doc, i, LAMIVEX_RGBA | LAMIVEX_IGNORE_MASK, pixels.get(), size, nullptr,
                                   &error) != 0)
            Fail("layer", error);
    }
    const uint64_t size = uint64_t(uint32_t(info.width)) * uint32_t(info.height) * 4;
    auto pixels = Buffer(size);
    if (LamivexDoc_DecodeMerged(doc, LAMIVEX_RGBA, pixels.get(), size, nullptr, &error) != 0)
        Fail("merged", error);
    LamivexDoc_Close(doc);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s FILE.psd [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 3;
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(argv[1], "rb")) {
        unsigned char chunk[1 << 16];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    } else {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<double> decode, composite;
    LamivexDoc* doc = nullptr;
    LamivexError error{};
    if (LamivexDoc_OpenMemory(bytes.data(), bytes.size(), 30001, &doc, &error) != 0) Fail("open", error);
    LamivexDocInfo info;
    LamivexDoc_GetInfo(doc, &info);
    const uint64_t size = uint64_t(uint32_t(info.width)) * uint32_t(info.height) * 4;
    for (int r = 0; r < rounds; ++r) {
        Clock::time_point start = Clock::now();
        DecodeEverything(bytes);
        decode.push_back(Milliseconds(start));
        auto pixels = Buffer(size);
        start = Clock::now();
        if (LamivexDoc_Composite(doc, nullptr, pixels.get(), size, nullptr, nullptr, &error) != 0)
            Fail("composite", error);
        composite.push_back(Milliseconds(start));
    }
    LamivexDoc_Close(doc);
    std::printf("{\"decodeMs\": %.3f, \"compositeMs\": %.3f}\n", Median(decode), Median(composite));
    return 0;
}
