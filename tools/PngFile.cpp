#include "PngFile.h"

#include <libdeflate.h>
#include <png.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "PendingFiles.h"

namespace lvx::host {

namespace {

// An interrupted extract must not leave its temporary files.
extern "C" void removePendingTemporaries(int signalNumber) {
    forEachPendingFile([](const char* name) { ::unlink(name); });
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

mode_t currentUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

// Closes and removes the temporary file unless it was handed over with release().
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::string& finalPath) : name_(finalPath + ".tmp-XXXXXX") {
        std::vector<char> pattern(name_.begin(), name_.end());
        pattern.push_back('\0');
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0) return;
        name_.assign(pattern.data());
        pending_.emplace(name_.c_str());
        // mkstemp makes the file private; the PNG gets the mode any new file would get.
        ::fchmod(fd, 0666 & ~currentUmask());
        file_ = ::fdopen(fd, "wb");
        if (!file_) ::close(fd);
        created_ = true;
    }
    ~TemporaryFile() {
        if (file_) std::fclose(file_);
        if (created_) ::unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    FILE* file() const { return file_; }
    const std::string& name() const { return name_; }
    // Flushes and closes; false when the data did not reach the file.
    bool close() {
        const bool ok = std::fflush(file_) == 0 && !std::ferror(file_);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        return ok && closed;
    }
    void release() { created_ = false; }

  private:
    std::string name_;
    FILE* file_ = nullptr;
    bool created_ = false;
    std::optional<PendingFile> pending_;  // released after the file is removed
};

}  // namespace

namespace {

enum class RowFilter { Sub, Adaptive };

struct EncoderSettings {
    int level;  // libdeflate's compression level, 1 (fastest) to 12
    RowFilter filter;
};

// Chosen by measurement (the README's benchmarks): libdeflate at a low level behind the Sub filter
// encodes several times faster than libpng with zlib's defaults, for files a few percent larger.
// Level 2 costs little more than 1 and compresses smooth areas much better.
EncoderSettings settingsFor(PngCompression compression) {
    switch (compression) {
        case PngCompression::Fast:
            return {1, RowFilter::Sub};
        case PngCompression::Default:
            return {2, RowFilter::Sub};
        case PngCompression::Best:
            return {12, RowFilter::Adaptive};
    }
    return {6, RowFilter::Sub};
}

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

// One blue-green-red-alpha row as red-green-blue(-alpha).
void toRgb(const uint8_t* bgra, size_t width, bool alpha, uint8_t* out) {
    if (alpha) {
        for (size_t x = 0; x < width; ++x, bgra += 4, out += 4) {
            out[0] = bgra[2], out[1] = bgra[1], out[2] = bgra[0], out[3] = bgra[3];
        }
    } else {
        for (size_t x = 0; x < width; ++x, bgra += 4, out += 3) {
            out[0] = bgra[2], out[1] = bgra[1], out[2] = bgra[0];
        }
    }
}

uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters row (previous row prior, zeros above the first) with PNG filter type into out[0..n].
void filterRow(int type, const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out) {
    out[0] = static_cast<uint8_t>(type);
    uint8_t* o = out + 1;
    switch (type) {
        case 0:
            std::memcpy(o, row, n);
            break;
        case 1:
            std::memcpy(o, row, bpp);
            for (size_t i = bpp; i < n; ++i)
                o[i] = static_cast<uint8_t>(row[i] - row[i - bpp]);
            break;
        case 2:
            for (size_t i = 0; i < n; ++i)
                o[i] = static_cast<uint8_t>(row[i] - prior[i]);
            break;
        case 3:
            for (size_t i = 0; i < n; ++i) {
                const int left = i >= bpp ? row[i - bpp] : 0;
                o[i] = static_cast<uint8_t>(row[i] - ((left + prior[i]) >> 1));
            }
            break;
        default:
            for (size_t i = 0; i < n; ++i) {
                const int left = i >= bpp ? row[i - bpp] : 0, upLeft = i >= bpp ? prior[i - bpp] : 0;
                o[i] = static_cast<uint8_t>(row[i] - paeth(left, prior[i], upLeft));
            }
            break;
    }
}

// The filtered row with the smallest sum of absolute signed bytes, the usual estimate of what deflate
// compresses best.
void filterRowAdaptive(const uint8_t* row, const uint8_t* prior, size_t n, size_t bpp, uint8_t* out,
                       uint8_t* scratch) {
    uint64_t best = UINT64_MAX;
    for (int type = 0; type <= 4; ++type) {
        filterRow(type, row, prior, n, bpp, scratch);
        uint64_t sum = 0;
        for (size_t i = 1; i <= n; ++i)
            sum += static_cast<uint64_t>(std::abs(static_cast<int8_t>(scratch[i])));
        if (sum < best) {
            best = sum;
            std::memcpy(out, scratch, n + 1);
        }
    }
}

void putBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24), at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8), at[3] = static_cast<uint8_t>(value);
}

bool writeChunk(FILE* file, const char* type, const uint8_t* data, size_t length) {
    uint8_t head[8];
    putBigEndian(head, static_cast<uint32_t>(length));
    std::memcpy(head + 4, type, 4);
    uint8_t tail[4];
    // libdeflate_crc32 answers its initial value 0 for a null buffer, so the empty IEND skips the call.
    uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    if (length != 0) crc = libdeflate_crc32(crc, data, length);
    putBigEndian(tail, crc);
    return std::fwrite(head, 1, 8, file) == 8 &&
           (length == 0 || std::fwrite(data, 1, length, file) == length) &&
           std::fwrite(tail, 1, 4, file) == 4;
}

// Filters every row, deflates them as one zlib stream and writes the PNG around it. "" or what failed.
std::string encode(FILE* file, const Image& image, bool alpha, const EncoderSettings& settings) {
    const auto width = static_cast<size_t>(image.width()), height = static_cast<size_t>(image.height());
    const size_t bpp = alpha ? 4 : 3, rowBytes = width * bpp;
    if (rowBytes + 1 > SIZE_MAX / height) return "image too large";
    Buffer filtered, rows;
    if (!filtered.allocate((rowBytes + 1) * height) || !rows.allocate(3 * (rowBytes + 1)))
        return "not enough memory";
    uint8_t* current = rows.bytes.get();
    uint8_t* prior = current + rowBytes + 1;
    uint8_t* scratch = prior + rowBytes + 1;
    std::memset(prior, 0, rowBytes);
    for (size_t y = 0; y < height; ++y) {
        toRgb(image.pixels.data() + y * width * 4, width, alpha, current);
        uint8_t* out = filtered.bytes.get() + y * (rowBytes + 1);
        if (settings.filter == RowFilter::Sub)
            filterRow(1, current, prior, rowBytes, bpp, out);
        else
            filterRowAdaptive(current, prior, rowBytes, bpp, out, scratch);
        std::swap(current, prior);
    }

    std::unique_ptr<libdeflate_compressor, void (*)(libdeflate_compressor*)> compressor(
        libdeflate_alloc_compressor(settings.level), libdeflate_free_compressor);
    if (!compressor) return "not enough memory";
    Buffer deflated;
    if (!deflated.allocate(libdeflate_zlib_compress_bound(compressor.get(), filtered.size)))
        return "not enough memory";
    const size_t length = libdeflate_zlib_compress(compressor.get(), filtered.bytes.get(), filtered.size,
                                                   deflated.bytes.get(), deflated.size);
    if (length == 0) return "the compressor failed";
    filtered = Buffer{};

    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    uint8_t header[13];
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header + 4, static_cast<uint32_t>(height));
    header[8] = 8;                             // bits per sample
    header[9] = alpha ? 6 : 2;                 // truecolour with alpha, or without
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
    bool ok = std::fwrite(kSignature, 1, 8, file) == 8 && writeChunk(file, "IHDR", header, sizeof header);
    // Marks the samples as sRGB (perceptual intent), as libpng's simplified writer did before.
    static constexpr uint8_t kPerceptual = 0;
    ok = ok && writeChunk(file, "sRGB", &kPerceptual, 1);
    // IDAT chunks of at most 1 MiB: readers handle any split, and a chunk length must stay below 2^31.
    constexpr size_t kChunk = size_t{1} << 20;
    for (size_t at = 0; ok && at < length; at += kChunk)
        ok = writeChunk(file, "IDAT", deflated.bytes.get() + at, std::min(kChunk, length - at));
    ok = ok && writeChunk(file, "IEND", nullptr, 0);
    return ok ? "" : std::strerror(errno);
}

}  // namespace

std::string writePngFile(const std::string& path, const Image& image, const PngWriteOptions& options) {
    if (std::string error = checkPngImage(image); !error.empty()) return error;

    TemporaryFile temp(path);
    if (!temp.file()) return std::strerror(errno);

    const bool alpha = !(options.dropOpaqueAlpha && isOpaque(image));
    if (std::string error = encode(temp.file(), image, alpha, settingsFor(options.compression));
        !error.empty())
        return "PNG encoder failed: " + error;
    if (!temp.close()) return std::strerror(errno);
    if (::rename(temp.name().c_str(), path.c_str()) != 0) return std::strerror(errno);
    temp.release();
    return {};
}

std::string readPngFile(const std::string& path, Image& image, int64_t maxSide, bool* tooLarge) {
    if (tooLarge != nullptr) *tooLarge = false;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::strerror(errno);
    if (S_ISDIR(status.st_mode)) return "is a directory, not a PNG file";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::strerror(errno);

    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    std::string error;
    if (!png_image_begin_read_from_stdio(&png, file)) {
        error = std::string("not a readable PNG file: ") + png.message;
    } else if (int64_t{png.width} > maxSide || int64_t{png.height} > maxSide) {
        error = std::to_string(png.width) + " x " + std::to_string(png.height) +
                " pixels is too large: width and height must be at most " + std::to_string(maxSide);
        if (tooLarge != nullptr) *tooLarge = true;
        png_image_free(&png);
    } else {
        png.format = PNG_FORMAT_BGRA;
        try {
            image.pixels.assign(size_t{png.width} * png.height * 4, 0);
        } catch (const std::bad_alloc&) {
            error = "not enough memory for the picture";
            png_image_free(&png);
        }
        if (error.empty()) {
            if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
                error = std::string("damaged PNG file: ") + png.message;
                png_image_free(&png);
            } else {
                image.rect = {0, 0, static_cast<int32_t>(png.width), static_cast<int32_t>(png.height)};
            }
        }
    }
    std::fclose(file);
    if (!error.empty()) image = Image{};
    return error;
}

void removeTemporaryFilesOnSignals() {
    currentUmask();  // learnt once, before any thread writes
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = removePendingTemporaries;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace lvx::host
