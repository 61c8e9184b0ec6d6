// CMYK to sRGB through a document's embedded profile: the converter's table against LittleCMS's own
// 8-bit transform, on one and two threads, in pixels a second.
//   lamivex_color_bench [DOCUMENT.psd]
// The profile comes from the document (default: $LAMIVEX_CORPUS2/pt18__adjustments__invert_cmyk.psd, a
// CMYK document with Photoshop's U.S. Web Coated (SWOP) v2). The pixels: that document's own image
// tiled to 4000 x 3000 (a picture: flat areas and detail), and 4000 x 3000 of noise (every pixel a new
// colour, the worst case). Times are the converting threads' processor time, so the figures hold on a
// loaded machine; the wall-clock rate is printed beside them.
#include <lcms2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "color/Converter.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t Be32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The ICC profile (resource 1039) and the raw merged image of an 8-bit CMYK PSD file: enough of the
// format for a benchmark, with the lengths checked.
bool Parse(const std::vector<uint8_t>& f, std::vector<uint8_t>& icc, std::vector<uint8_t>& planes, int& w,
           int& h) {
    if (f.size() < 26 || Be32(f.data()) != 0x38425053 || f[24] != 0 || f[25] != 4) return false;
    h = static_cast<int>(Be32(&f[14])), w = static_cast<int>(Be32(&f[18]));
    size_t at = 26;
    const auto skip = [&]() {
        if (at + 4 > f.size()) return false;
        const size_t n = Be32(&f[at]);
        at += 4;
        if (n > f.size() - at) return false;
        at += n;
        return true;
    };
    if (!skip()) return false;  // colour mode data
    if (at + 4 > f.size()) return false;
    const size_t end = at + 4 + Be32(&f[at]);
    for (size_t r = at + 4; r + 12 <= end && end <= f.size();) {
        const int id = f[r + 4] << 8 | f[r + 5];
        const size_t name = (f[r + 6] + 2) & ~size_t{1};
        const size_t length = Be32(&f[r + 6 + name]), data = r + 10 + name;
        if (data + length > end) break;
        if (id == 1039)
            icc.assign(f.begin() + static_cast<ptrdiff_t>(data),
                       f.begin() + static_cast<ptrdiff_t>(data + length));
        r = data + ((length + 1) & ~size_t{1});
    }
    at = end;
    if (!skip()) return false;  // layers
    if (at + 2 > f.size()) return false;
    const int compression = f[at] << 8 | f[at + 1];
    at += 2;
    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
    planes.assign(plane * 4, 0);
    if (compression == 0) {
        if (f.size() - at < plane * 4) return false;
        std::copy(f.begin() + static_cast<ptrdiff_t>(at), f.begin() + static_cast<ptrdiff_t>(at + plane * 4),
                  planes.begin());
        return true;
    }
    // Run-length: channels 0..3, each row's count first.
    const size_t channels = f[13];
    size_t data = at + channels * static_cast<size_t>(h) * 2;
    for (size_t row = 0; row < 4 * static_cast<size_t>(h); ++row) {
        const size_t count = static_cast<size_t>(f[at + row * 2] << 8 | f[at + row * 2 + 1]);
        if (data + count > f.size()) return false;
        uint8_t* out = planes.data() + row * static_cast<size_t>(w);
        size_t x = 0;
        for (size_t i = data; i < data + count && x < static_cast<size_t>(w);) {
            const int n = static_cast<int8_t>(f[i++]);
            if (n >= 0) {
                for (int k = 0; k <= n && i < data + count && x < static_cast<size_t>(w); ++k)
                    out[x++] = f[i++];
            } else if (n != -128 && i < data + count) {
                for (int k = 0; k < 1 - n && x < static_cast<size_t>(w); ++k)
                    out[x++] = f[i];
                ++i;
            }
        }
        data += count;
    }
    return true;
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Rate {
    double cpu;   // pixels a second of processor time of the converting threads
    double wall;  // pixels a second of elapsed time
};

// Converts rows [0, height) of the planar image with threads threads, each a band, rounds times.
template <typename Convert>
Rate Time(int threads, int width, int height, int rounds, Convert convert) {
    std::vector<double> cpu(static_cast<size_t>(threads));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            const double begin = ThreadSeconds();
            for (int r = 0; r < rounds; ++r)
                convert(height * t / threads, height * (t + 1) / threads);
            cpu[static_cast<size_t>(t)] = ThreadSeconds() - begin;
        });
    for (auto& th : pool)
        th.join();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    double total = 0;
    for (double c : cpu)
        total += c;
    const double pixels = static_cast<double>(width) * height * rounds;
    return Rate{pixels / total * threads, pixels / wall};
}

}  // namespace

int main(int argc, char** argv) {
    std::string path;
    if (argc > 1) {
        path = argv[1];
    } else if (const char* corpus = std::getenv("LAMIVEX_CORPUS2")) {
        path = std::string(corpus) + "/pt18__adjustments__invert_cmyk.psd";
    } else {
        std::fprintf(stderr, "usage: %s DOCUMENT.psd (or set LAMIVEX_CORPUS2)\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> icc, picture;
    int pw = 0, ph = 0;
    if (!Parse(ReadFile(path), icc, picture, pw, ph) || icc.empty() || pw == 0 || ph == 0) {
        std::fprintf(stderr, "%s: not an 8-bit CMYK PSD file with an embedded profile\n", path.c_str());
        return 1;
    }
    constexpr int kWidth = 4000, kHeight = 3000;
    const size_t plane = size_t{kWidth} * kHeight;
    std::vector<uint8_t> tiled(plane * 4), noise(plane * 4);
    uint32_t state = 1;
    for (size_t c = 0; c < 4; ++c)
        for (size_t y = 0; y < kHeight; ++y)
            for (size_t x = 0; x < kWidth; ++x) {
                tiled[c * plane + y * kWidth + x] =
                    picture[c * static_cast<size_t>(pw * ph) +
                            (y % static_cast<size_t>(ph)) * static_cast<size_t>(pw) +
                            x % static_cast<size_t>(pw)];
                state = state * 1664525u + 1013904223u;
                noise[c * plane + y * kWidth + x] = static_cast<uint8_t>(state >> 24);
            }

    color::Source source;
    source.mode = color::Mode::kCmyk;
    source.colorChannels = 4;
    source.iccProfile = icc.data();
    source.iccProfileSize = icc.size();
    const double made = ThreadSeconds();
    const color::Converter converter(source, false);
    std::printf("%s: profile of %zu bytes, table made in %.0f ms (processor time)\n", path.c_str(),
                icc.size(), (ThreadSeconds() - made) * 1e3);

    cmsHPROFILE in = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE out = cmsCreate_sRGBProfile();
    cmsHTRANSFORM lcms = cmsCreateTransform(in, TYPE_CMYK_8_REV, out, TYPE_RGBA_8,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);

    std::vector<uint8_t> rgba(plane * 4);
    const unsigned cores = std::thread::hardware_concurrency();
    std::printf("4000 x 3000 pixels, %u cores; million pixels a second (processor time, wall clock)\n",
                cores);
    for (const auto* image : {&tiled, &noise}) {
        const char* name = image == &tiled ? "picture" : "noise";
        for (int threads : {1, 2}) {
            const Rate ours = Time(threads, kWidth, kHeight, 2, [&](int y0, int y1) {
                color::Rows rows;
                for (int y = y0; y < y1; ++y) {
                    for (size_t c = 0; c < 4; ++c)
                        rows.color[c] = image->data() + c * plane + static_cast<size_t>(y) * kWidth;
                    converter.Convert(rows, kWidth, color::Output::kRgba8,
                                      rgba.data() + static_cast<size_t>(y) * kWidth * 4);
                }
            });
            std::printf("  %-8s %d thread%s  converter %7.1f (%6.1f)", name, threads, threads > 1 ? "s" : " ",
                        ours.cpu / 1e6, ours.wall / 1e6);
            // LittleCMS takes interleaved pixels: the interleaving is counted, as a caller must do it.
            const Rate theirs = Time(threads, kWidth, kHeight, 1, [&](int y0, int y1) {
                std::vector<uint8_t> cmyk(size_t{kWidth} * 4);
                for (int y = y0; y < y1; ++y) {
                    for (size_t x = 0; x < kWidth; ++x)
                        for (size_t c = 0; c < 4; ++c)
                            cmyk[x * 4 + c] = (*image)[c * plane + static_cast<size_t>(y) * kWidth + x];
                    cmsDoTransform(lcms, cmyk.data(), rgba.data() + static_cast<size_t>(y) * kWidth * 4,
                                   kWidth);
                }
            });
            std::printf("   LittleCMS 8-bit %6.1f (%6.1f)\n", theirs.cpu / 1e6, theirs.wall / 1e6);
        }
    }
    cmsDeleteTransform(lcms);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return 0;
}
