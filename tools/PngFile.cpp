#include "PngFile.h"

#include <png.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace lvx::host {

namespace {

// The temporary files being written (one per writing thread), for the signal handler: an interrupted
// extract must not leave them. A slot holds a name from creation until the file is renamed or removed.
constexpr size_t kPendingSlots = 64;
std::atomic<const char*> pendingTemporaries[kPendingSlots];

extern "C" void removePendingTemporaries(int signalNumber) {
    for (auto& slot : pendingTemporaries) {
        if (const char* name = slot.load()) ::unlink(name);
    }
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
        for (auto& slot : pendingTemporaries) {
            const char* expected = nullptr;
            if (slot.compare_exchange_strong(expected, name_.c_str())) {
                slot_ = &slot;
                break;
            }
        }
        // mkstemp makes the file private; the PNG gets the mode any new file would get.
        ::fchmod(fd, 0666 & ~currentUmask());
        file_ = ::fdopen(fd, "wb");
        if (!file_) ::close(fd);
        created_ = true;
    }
    ~TemporaryFile() {
        if (file_) std::fclose(file_);
        if (created_) ::unlink(name_.c_str());
        if (slot_) slot_->store(nullptr);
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
    std::atomic<const char*>* slot_ = nullptr;
};

}  // namespace

namespace {

struct EncoderSettings {
    int level;     // zlib level
    int filters;   // PNG_FILTER_* set libpng picks from per row
    int strategy;  // zlib strategy
};

// Chosen by measurement (see the README's benchmarks): one cheap filter and a low level are several
// times faster than libpng's defaults for files about a tenth larger.
EncoderSettings settingsFor(PngCompression compression) {
    switch (compression) {
        case PngCompression::Fast:
            return {1, PNG_FILTER_SUB, Z_FILTERED};
        case PngCompression::Default:
            return {2, PNG_FILTER_SUB, Z_FILTERED};
        case PngCompression::Best:
            return {9, PNG_ALL_FILTERS, Z_FILTERED};
    }
    return {6, PNG_ALL_FILTERS, Z_FILTERED};
}

extern "C" void pngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

extern "C" void pngWarning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so this frame holds no object with a destructor.
bool encode(FILE* file, const uint8_t* pixels, png_uint_32 width, png_uint_32 height, bool alpha,
            const EncoderSettings& settings, std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, pngError, pngWarning);
    if (png == nullptr) {
        *error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, settings.filters);
    png_set_compression_level(png, settings.level);
    png_set_compression_strategy(png, settings.strategy);
    png_write_info(png, info);
    // The rows are blue-green-red-alpha; libpng swaps to red-green-blue and, for RGB, drops the fourth
    // byte of each pixel as it writes.
    png_set_bgr(png);
    if (!alpha) png_set_filler(png, 0, PNG_FILLER_AFTER);
    const size_t stride = size_t{width} * 4;
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, pixels + y * stride);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string writePngFile(const std::string& path, const Image& image, const PngWriteOptions& options) {
    if (image.empty()) return "an empty image has no PNG form";
    if (image.width() > PNG_UINT_31_MAX || image.height() > PNG_UINT_31_MAX) return "image too large";

    TemporaryFile temp(path);
    if (!temp.file()) return std::strerror(errno);

    const bool alpha = !(options.dropOpaqueAlpha && isOpaque(image));
    std::string error;
    if (!encode(temp.file(), image.pixels.data(), static_cast<png_uint_32>(image.width()),
                static_cast<png_uint_32>(image.height()), alpha, settingsFor(options.compression), &error)) {
        return "PNG encoder failed: " + error;
    }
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
    static_assert(std::atomic<const char*>::is_always_lock_free, "read from a signal handler");
    currentUmask();  // learnt once, before any thread writes
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = removePendingTemporaries;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace lvx::host
