#include "PngEncoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "Image.h"
#include "RowFilters.h"

namespace lvx::output {

PngEncoding pngEncodingFor(int32_t compression) {
    switch (compression) {
        case LAMIVEX_PNG_FAST:
            return {1, RowFilter::Sub};
        case LAMIVEX_PNG_BEST:
            return {12, RowFilter::MinimumSum};
        default:
            return {6, RowFilter::Sub, 1};
    }
}

Status checkPngImage(const LamivexImage& image) {
    const int32_t size = pixelSize(image.format);
    if (size == 0) return Status::failure(LAMIVEX_INVALID_ARGUMENT, "unknown pixel format");
    if (image.width <= 0 || image.height <= 0)
        return Status::failure(LAMIVEX_INVALID_ARGUMENT, "an empty image has no PNG form");
    if (image.pixels == nullptr) return Status::failure(LAMIVEX_INVALID_ARGUMENT, "no pixels");
    if (image.stride / static_cast<size_t>(size) < static_cast<size_t>(image.width))
        return Status::failure(LAMIVEX_INVALID_ARGUMENT, "the stride is shorter than a row");
    return {};
}

namespace {

bool grey(uint32_t format) {
    return format == LAMIVEX_PIXELS_GRAY8 || format == LAMIVEX_PIXELS_GRAY16;
}

bool sixteen(uint32_t format) {
    return format == LAMIVEX_PIXELS_RGBA16 || format == LAMIVEX_PIXELS_GRAY16;
}

const uint8_t* rowOf(const LamivexImage& image, size_t y) {
    return static_cast<const uint8_t*>(image.pixels) + y * image.stride;
}

bool opaque8(const uint8_t* row, size_t width) {
    // Two pixels per 64-bit word, their alpha bytes picked by a mask in memory order; the words of a
    // row are and-ed together (a loop the compiler vectorises) before the row is judged.
    static constexpr uint8_t kAlphaBytes[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    uint64_t alpha;
    std::memcpy(&alpha, kAlphaBytes, sizeof alpha);
    uint64_t all = ~uint64_t{0};
    const size_t words = width / 2;
    for (size_t i = 0; i < words; ++i) {
        uint64_t word;
        std::memcpy(&word, row + i * 8, sizeof word);
        all &= word;
    }
    if ((all & alpha) != alpha) return false;
    return width % 2 == 0 || row[(width - 1) * 4 + 3] == 255;
}

bool opaque16(const uint8_t* row, size_t width) {
    for (size_t x = 0; x < width; ++x) {
        uint16_t a;
        std::memcpy(&a, row + x * 8 + 6, sizeof a);
        if (a != 0xFFFF) return false;
    }
    return true;
}

}  // namespace

bool isOpaque(const LamivexImage& image) {
    if (grey(image.format) || image.width <= 0 || image.height <= 0) return false;
    const auto width = static_cast<size_t>(image.width);
    for (size_t y = 0; y < static_cast<size_t>(image.height); ++y) {
        const uint8_t* row = rowOf(image, y);
        if (!(sixteen(image.format) ? opaque16(row, width) : opaque8(row, width))) return false;
    }
    return true;
}

namespace {

// A buffer without the zero fill of std::vector: each byte is written before it is read.
struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    bool allocate(size_t n) {
        bytes.reset(new (std::nothrow) uint8_t[n]);
        size = bytes ? n : 0;
        return bytes != nullptr;
    }
};

// The PNG form of an image: the colour type and the bytes of one pixel in a row.
struct PngForm {
    uint8_t colourType;  // 0 grey, 2 RGB, 6 RGBA
    uint8_t depth;       // bits a sample
    size_t bpp;          // bytes a pixel
};

PngForm formOf(uint32_t format, bool alpha) {
    const uint8_t depth = sixteen(format) ? 16 : 8;
    const size_t sample = depth / 8;
    if (grey(format)) return {0, depth, sample};
    return alpha ? PngForm{6, depth, 4 * sample} : PngForm{2, depth, 3 * sample};
}

void putBig16(uint8_t* at, const uint8_t* native) {
    uint16_t value;
    std::memcpy(&value, native, sizeof value);
    at[0] = static_cast<uint8_t>(value >> 8), at[1] = static_cast<uint8_t>(value);
}

// One row of the image in its PNG form: samples in PNG's order, 16-bit ones big-endian.
void convertRow(const uint8_t* in, uint32_t format, bool alpha, size_t width, uint8_t* out) {
    switch (format) {
        case LAMIVEX_PIXELS_RGBA8:
            if (alpha) {
                std::memcpy(out, in, width * 4);
            } else {
                for (size_t x = 0; x < width; ++x, in += 4, out += 3)
                    out[0] = in[0], out[1] = in[1], out[2] = in[2];
            }
            break;
        case LAMIVEX_PIXELS_BGRA8:
            if (alpha) {
                for (size_t x = 0; x < width; ++x, in += 4, out += 4)
                    out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = in[3];
            } else {
                for (size_t x = 0; x < width; ++x, in += 4, out += 3)
                    out[0] = in[2], out[1] = in[1], out[2] = in[0];
            }
            break;
        case LAMIVEX_PIXELS_GRAY8:
            std::memcpy(out, in, width);
            break;
        case LAMIVEX_PIXELS_RGBA16: {
            const size_t kept = alpha ? 4 : 3;
            for (size_t x = 0; x < width; ++x, in += 8) {
                for (size_t c = 0; c < kept; ++c, out += 2)
                    putBig16(out, in + 2 * c);
            }
            break;
        }
        case LAMIVEX_PIXELS_GRAY16:
            for (size_t x = 0; x < width; ++x, in += 2, out += 2)
                putBig16(out, in);
            break;
        default:
            break;
    }
}

void putBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24), at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8), at[3] = static_cast<uint8_t>(value);
}

bool writeChunk(const PngSink& sink, const char* type, const uint8_t* data, size_t length) {
    uint8_t head[8];
    putBigEndian(head, static_cast<uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    uint8_t tail[4];
    // libdeflate_crc32 answers its initial value 0 for a null buffer, so the empty IEND skips the call.
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (length != 0) crc = libdeflate_crc32(crc, data, length);
    putBigEndian(tail, crc);
    return sink(head, 8) && (length == 0 || sink(data, length)) && sink(tail, 4);
}

// The PNG filter type a fixed choice names, or -1 when the choice is made per row.
int fixedType(RowFilter filter) {
    switch (filter) {
        case RowFilter::Sub:
            return kFilterSub;
        case RowFilter::Up:
            return kFilterUp;
        case RowFilter::Average:
            return kFilterAverage;
        case RowFilter::Paeth:
            return kFilterPaeth;
        case RowFilter::MinimumSum:
            break;
    }
    return -1;
}

using Compressor = std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)>;

Compressor compressorAt(int level) {
    return Compressor(libdeflate_alloc_compressor(level), libdeflate_free_compressor);
}

// The level for an image's filtered rows (rows of rowBytes, filter byte included): the stronger level
// unless it saves less than 1/20 of the lighter level's bytes over sample bands spread down the image,
// each deflated on its own at both levels. 0 when memory ran out.
int chooseLevel(const uint8_t* filtered, size_t rowBytes, size_t height, int stronger, int lighter) {
    constexpr size_t kBands = 8, kSmallest = size_t{1} << 20;
    // A sample of about 1/32 of the rows: a few percent of the encoder's time on a large image. Small
    // images are cheap whatever the level, and too few rows to sample.
    const size_t bandRows = height / (32 * kBands);
    if (bandRows == 0 || rowBytes * height < kSmallest) return stronger;
    const Compressor light = compressorAt(lighter), strong = compressorAt(stronger);
    const size_t n = bandRows * rowBytes;
    Buffer out;
    if (!light || !strong || !out.allocate(libdeflate_deflate_compress_bound(light.get(), n))) return 0;
    uint64_t lightBytes = 0, strongBytes = 0;
    for (uint64_t band = 0; band < kBands; ++band) {
        // The band in the middle of each eighth of the image.
        const uint64_t top = band * height / kBands + (height / kBands - bandRows) / 2;
        const uint8_t* in = filtered + static_cast<size_t>(top) * rowBytes;
        lightBytes += libdeflate_deflate_compress(light.get(), in, n, out.bytes.get(), out.size);
        strongBytes += libdeflate_deflate_compress(strong.get(), in, n, out.bytes.get(), out.size);
    }
    // In integers, so that no target's floating point can tip the choice.
    return strongBytes * 20 < lightBytes * 19 ? stronger : lighter;
}

Status noMemory() {
    return Status::failure(LAMIVEX_NO_MEMORY, "not enough memory to encode the image");
}

}  // namespace

Status encodePng(const LamivexImage& image, bool keepAlpha, const PngEncoding& encoding,
                 const PngSink& sink) {
    if (Status status = checkPngImage(image); !status.ok()) return status;
    const bool alpha = !grey(image.format) && (keepAlpha || !isOpaque(image));
    const PngForm form = formOf(image.format, alpha);
    const auto width = static_cast<size_t>(image.width), height = static_cast<size_t>(image.height);
    if (width > (SIZE_MAX - 1) / form.bpp) return noMemory();
    const size_t rowBytes = width * form.bpp;
    if (rowBytes + 1 > SIZE_MAX / height) return noMemory();
    Buffer filtered, rows;
    if (!filtered.allocate((rowBytes + 1) * height) || !rows.allocate(3 * (rowBytes + 1))) return noMemory();
    uint8_t* current = rows.bytes.get();
    uint8_t* prior = current + rowBytes + 1;
    uint8_t* scratch = prior + rowBytes + 1;
    std::memset(prior, 0, rowBytes);
    for (size_t y = 0; y < height; ++y) {
        convertRow(rowOf(image, y), image.format, alpha, width, current);
        uint8_t* out = filtered.bytes.get() + y * (rowBytes + 1);
        if (const int type = fixedType(encoding.filter); type >= 0) {
            out[0] = static_cast<uint8_t>(type);
            filterRow(type, current, prior, rowBytes, form.bpp, out + 1);
        } else {
            out[0] = static_cast<uint8_t>(
                filterRowMinimumSum(current, prior, rowBytes, form.bpp, out + 1, scratch));
        }
        std::swap(current, prior);
    }

    const int level = encoding.lighterLevel == 0 ? encoding.level
                                                 : chooseLevel(filtered.bytes.get(), rowBytes + 1, height,
                                                               encoding.level, encoding.lighterLevel);
    if (level == 0) return noMemory();
    const Compressor compressor = compressorAt(level);
    if (!compressor) return noMemory();
    Buffer deflated;
    if (!deflated.allocate(libdeflate_zlib_compress_bound(compressor.get(), filtered.size)))
        return noMemory();
    const size_t length = libdeflate_zlib_compress(compressor.get(), filtered.bytes.get(), filtered.size,
                                                   deflated.bytes.get(), deflated.size);
    if (length == 0) return noMemory();  // the bound was not enough: cannot happen
    filtered = Buffer{};

    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint8_t header[13];
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header + 4, static_cast<uint32_t>(height));
    header[8] = form.depth;
    header[9] = form.colourType;
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
    bool ok = sink(kSignature, 8) && writeChunk(sink, "IHDR", header, sizeof header);
    if (!grey(image.format)) {
        // Marks the colour samples as sRGB (perceptual intent).
        static constexpr uint8_t kPerceptual = 0;
        ok = ok && writeChunk(sink, "sRGB", &kPerceptual, 1);
    }
    // IDAT chunks of at most 1 MiB: readers handle any split, and a chunk length must stay below 2^31.
    constexpr size_t kChunk = size_t{1} << 20;
    for (size_t at = 0; ok && at < length; at += kChunk)
        ok = writeChunk(sink, "IDAT", deflated.bytes.get() + at, std::min(kChunk, length - at));
    ok = ok && writeChunk(sink, "IEND", nullptr, 0);
    return ok ? Status{} : Status::failure(LAMIVEX_WRITE_FAILED, "cannot write the file");
}

}  // namespace lvx::output
