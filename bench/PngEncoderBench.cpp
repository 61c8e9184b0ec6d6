// Which PNG encoder settings to use: every image of a document encoded to memory, on one thread, by
// libpng (zlib) with several levels, filters and strategies, by libspng, and by the output library's
// writer (libdeflate, lamivex/output) at several of its settings; interleaved rounds (three, or ROUNDS), then
// the median seconds and total bytes of each, relative to libpng's defaults (the first encoder run).
// PART-OF-A-NAME runs only the encoders whose name has it (libpng's defaults always run).
//
//   build/bin/lamivex_png_encoder_bench DOC.psd [PART-OF-A-NAME [ROUNDS]]
#include <png.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PngEncoder.h"
#include "lamivex.h"

using Clock = std::chrono::steady_clock;

namespace {

struct Picture {
    uint32_t width = 0, height = 0;
    bool alpha = true;
    std::vector<uint8_t> rgba;  // red-green-blue(-alpha) rows, packed
    std::vector<uint8_t> bgra;  // the decoded image, as the writer takes it
    LamivexImage view() const {
        return LamivexImage{LAMIVEX_PIXELS_BGRA8, static_cast<int32_t>(width), static_cast<int32_t>(height),
                            size_t{width} * 4, bgra.data()};
    }
};

using Encoder = std::function<size_t(const Picture&)>;

extern "C" void appendToVector(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
extern "C" void noFlush(png_structp) {}

size_t LibPng(const Picture& p, int level, int filters, int strategy) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) std::abort();
    png_set_write_fn(png, &out, appendToVector, noFlush);
    png_set_IHDR(png, info, p.width, p.height, 8, p.alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_compression_level(png, level);
    png_set_compression_strategy(png, strategy);
    png_write_info(png, info);
    const size_t stride = size_t{p.width} * (p.alpha ? 4 : 3);
    for (uint32_t y = 0; y < p.height; ++y)
        png_write_row(png, p.rgba.data() + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

size_t Spng(const Picture& p, int level, int filters) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, filters);
    spng_ihdr ihdr{};
    ihdr.width = p.width;
    ihdr.height = p.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = p.alpha ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA : SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    if (spng_encode_image(ctx, p.rgba.data(), p.rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
        std::abort();
    size_t length = 0;
    int error = 0;
    void* png = spng_get_png_buffer(ctx, &length, &error);
    std::free(png);
    spng_ctx_free(ctx);
    return length;
}

// The output library's writer at one setting, counting the bytes it writes.
size_t Writer(const Picture& p, int level, lvx::output::RowFilter filter, int lighterLevel = 0) {
    size_t bytes = 0;
    const lvx::output::Status status = lvx::output::encodePng(
        p.view(), p.alpha, {level, filter, lighterLevel}, [&](const uint8_t*, size_t n) {
            bytes += n;
            return true;
        });
    if (!status.ok()) std::abort();
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || Lamivex_Open(argv[1], 30001, 0) != LAMIVEX_OK) {
        std::fprintf(stderr, "usage: %s DOC.psd [PART-OF-A-NAME]\n", argv[0]);
        return 2;
    }
    std::vector<Picture> pictures;
    for (int32_t i = -1; i < Lamivex_GetLayerCount(); ++i) {
        ImageInfo info{};
        info.index = i;
        Lamivex_GetImageInfo(&info);
        Picture p;
        p.width = static_cast<uint32_t>(info.bounds.right - info.bounds.left);
        p.height = static_cast<uint32_t>(info.bounds.bottom - info.bounds.top);
        if (p.width == 0 || p.height == 0) continue;
        std::vector<uint8_t>& bgra = p.bgra;
        bgra.resize(size_t{p.width} * p.height * 4);
        LamivexRect rect{};
        Lamivex_GetImage(i, bgra.data(), static_cast<uint32_t>(bgra.size()), &rect);
        p.alpha = !lvx::output::isOpaque(p.view());
        const size_t bpp = p.alpha ? 4 : 3;
        p.rgba.resize(size_t{p.width} * p.height * bpp);
        for (size_t k = 0, o = 0; k < bgra.size(); k += 4, o += bpp) {
            p.rgba[o] = bgra[k + 2], p.rgba[o + 1] = bgra[k + 1], p.rgba[o + 2] = bgra[k];
            if (p.alpha) p.rgba[o + 3] = bgra[k + 3];
        }
        pictures.push_back(std::move(p));
    }
    Lamivex_Close();

    const std::pair<const char*, Encoder> encoders[] = {
        {"libpng level 6, all filters (libpng default)",
         [](auto& p) { return LibPng(p, 6, PNG_ALL_FILTERS, Z_FILTERED); }},
        {"libpng level 1, Sub", [](auto& p) { return LibPng(p, 1, PNG_FILTER_SUB, Z_DEFAULT_STRATEGY); }},
        {"libpng level 3, Sub", [](auto& p) { return LibPng(p, 3, PNG_FILTER_SUB, Z_DEFAULT_STRATEGY); }},
        {"libpng level 1, Sub, RLE", [](auto& p) { return LibPng(p, 1, PNG_FILTER_SUB, Z_RLE); }},
        {"libpng level 7, all filters (ImageMagick's setting)",
         [](auto& p) { return LibPng(p, 7, PNG_ALL_FILTERS, Z_FILTERED); }},
        {"libspng level 1, Sub", [](auto& p) { return Spng(p, 1, SPNG_FILTER_CHOICE_SUB); }},
        {"writer level 1, Sub (fast)", [](auto& p) { return Writer(p, 1, lvx::output::RowFilter::Sub); }},
        {"writer level 2, Sub", [](auto& p) { return Writer(p, 2, lvx::output::RowFilter::Sub); }},
        {"writer level 3, Sub", [](auto& p) { return Writer(p, 3, lvx::output::RowFilter::Sub); }},
        {"writer level 4, Sub", [](auto& p) { return Writer(p, 4, lvx::output::RowFilter::Sub); }},
        {"writer level 5, Sub", [](auto& p) { return Writer(p, 5, lvx::output::RowFilter::Sub); }},
        {"writer level 6, Sub", [](auto& p) { return Writer(p, 6, lvx::output::RowFilter::Sub); }},
        {"writer level 6 or 1 by a sample, Sub (default)",
         [](auto& p) { return Writer(p, 6, lvx::output::RowFilter::Sub, 1); }},
        {"writer level 4, Average", [](auto& p) { return Writer(p, 4, lvx::output::RowFilter::Average); }},
        {"writer level 5, Average", [](auto& p) { return Writer(p, 5, lvx::output::RowFilter::Average); }},
        {"writer level 6, Average", [](auto& p) { return Writer(p, 6, lvx::output::RowFilter::Average); }},
        {"writer level 6, Paeth", [](auto& p) { return Writer(p, 6, lvx::output::RowFilter::Paeth); }},
        {"writer level 6, Up", [](auto& p) { return Writer(p, 6, lvx::output::RowFilter::Up); }},
        {"writer level 2, minimum sum",
         [](auto& p) { return Writer(p, 2, lvx::output::RowFilter::MinimumSum); }},
        {"writer level 4, minimum sum",
         [](auto& p) { return Writer(p, 4, lvx::output::RowFilter::MinimumSum); }},
        {"writer level 12, minimum sum (best)",
         [](auto& p) { return Writer(p, 12, lvx::output::RowFilter::MinimumSum); }},
    };
    // Rounds of every encoder in turn, so a busy moment of the machine is shared out; medians printed.
    const int kRounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    std::vector<std::vector<double>> times(std::size(encoders));
    std::vector<size_t> sizes(std::size(encoders));
    for (int round = 0; round < kRounds; ++round) {
        for (size_t e = 0; e < std::size(encoders); ++e) {
            if (e > 0 && argc > 2 && std::strstr(encoders[e].first, argv[2]) == nullptr) continue;
            const auto start = Clock::now();
            size_t bytes = 0;
            for (const Picture& p : pictures)
                bytes += encoders[e].second(p);
            times[e].push_back(std::chrono::duration<double>(Clock::now() - start).count());
            sizes[e] = bytes;
        }
    }
    double baseTime = 0, baseBytes = 0;
    for (size_t e = 0; e < std::size(encoders); ++e) {
        if (times[e].empty()) continue;
        std::sort(times[e].begin(), times[e].end());
        const double seconds = times[e][times[e].size() / 2];
        if (baseTime == 0) baseTime = seconds, baseBytes = static_cast<double>(sizes[e]);
        std::printf("%-46s %7.2f s (%.2fx faster) %11zu bytes (%+.1f%%)\n", encoders[e].first, seconds,
                    baseTime / seconds, sizes[e], 100.0 * (static_cast<double>(sizes[e]) / baseBytes - 1));
    }
    return 0;
}
