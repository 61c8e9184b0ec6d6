// The exports of lamivexout.h: each checks its arguments, calls into the writers and turns every
// exception into a code, so that nothing leaves the boundary.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Crop.h"
#include "DocumentFolders.h"
#include "Extraction.h"
#include "Image.h"
#include "LayerWords.h"
#include "OutputFolder.h"
#include "PngEncoder.h"
#include "PngFile.h"
#include "WriterPool.h"
#include "lamivexout.h"
#include "lvx/TemporaryFile.h"

using lvx::output::Status;

// The opaque handle that C callers hold. It owns a WriterPool, is made by LamivexOut_CreatePool
// and is freed only by LamivexOut_ClosePool.
struct LamivexWriterPool {
    lvx::output::WriterPool pool;
    LamivexWriterPool(unsigned threads, unsigned busy, size_t images) : pool(threads, busy, images) {}
};

namespace {

// Upper bound on LamivexPoolOptions.threads accepted by LamivexOut_CreatePool.
constexpr int32_t kMaxThreads = 256;

// Writes the code and as much of message as fits into error when one is given, then returns the
// code, so callers can write return fail(...).
int32_t fail(LamivexError* error, int32_t code, const std::string& message) {
    if (error != nullptr) {
        error->code = code;
        // One byte of the buffer is kept back for the terminating NUL.
        const size_t length = std::min(message.size(), sizeof error->message - 1);
        std::memcpy(error->message, message.data(), length);
        // A message cut short must not end inside a UTF-8 sequence.
        size_t end = length;
        if (length < message.size()) {
            while (end > 0 && (static_cast<unsigned char>(error->message[end]) & 0xC0) == 0x80)
                --end;
        }
        error->message[end] = '\0';
    }
    return code;
}

// A successful Status becomes 0 and leaves error untouched; any other Status is reported through
// fail with its own code and message.
int32_t answer(const Status& status, LamivexError* error) {
    return status.ok() ? 0 : fail(error, status.code, status.message);
}

// The frame of every export that can fail: no exception leaves it.
template <typename Body>
int32_t guarded(LamivexError* error, Body body) {
    // bad_alloc maps to LAMIVEX_NO_MEMORY with the library's standard text. Any other
    // std::exception maps to LAMIVEX_GENERIC_ERROR carrying its what() text, and anything else
    // thrown gets a bare generic message.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return fail(error, LAMIVEX_NO_MEMORY, LamivexDoc_ResultText(LAMIVEX_NO_MEMORY));
    } catch (const std::exception& e) {
        return fail(error, LAMIVEX_GENERIC_ERROR, std::string("unexpected failure: ") + e.what());
    } catch (...) {
        return fail(error, LAMIVEX_GENERIC_ERROR, "unexpected failure");
    }
}

// A record the caller sized: the fields it has, the rest zero (a caller built against an older header).
template <typename Record>
Record readSized(const Record* given) {
    // A null record yields all zeros, which the callers treat as defaults.
    Record record{};
    if (given == nullptr) return record;
    // Only the smaller of the caller's size and this library's size is copied, so an older,
    // shorter record fills only its leading fields and a longer one is cut. A size too small to
    // cover the size field itself copies nothing.
    const size_t size = std::min<size_t>(given->size, sizeof(Record));
    if (size >= sizeof given->size) std::memcpy(&record, given, size);
    return record;
}

Status pngOptions(const LamivexPngOptions* given, bool& keepAlpha, lvx::output::PngEncoding& encoding) {
    const LamivexPngOptions options = readSized(given);
    // Null options mean defaults, but a record that is given must cover at least its first three
    // 32-bit words; otherwise the call fails instead of silently reading zeros.
    if (given != nullptr && given->size < sizeof(uint32_t) * 3)
        return Status::failure(LAMIVEX_INVALID_ARGUMENT, "the options' size is not set");
    if (options.compression < LAMIVEX_PNG_DEFAULT || options.compression > LAMIVEX_PNG_BEST)
        return Status::failure(LAMIVEX_INVALID_ARGUMENT, "unknown compression");
    // Any bit other than LAMIVEX_PNG_KEEP_ALPHA is rejected, so an unknown flag is reported
    // instead of ignored.
    if ((options.flags & ~uint32_t{LAMIVEX_PNG_KEEP_ALPHA}) != 0)
        return Status::failure(LAMIVEX_INVALID_ARGUMENT, "unknown flags");
    keepAlpha = (options.flags & LAMIVEX_PNG_KEEP_ALPHA) != 0;
    encoding = lvx::output::pngEncodingFor(options.compression);
    return {};
}

}  // namespace

extern "C" {

LAMIVEXOUT_API const char* LamivexOut_ResultText(int32_t code) {
    // Names the codes that this library adds; every other code falls back to the document
    // library's texts.
    switch (code) {
        case LAMIVEX_WRITE_FAILED:
            return "cannot write the file";
        case LAMIVEX_CANCELLED:
            return "cancelled";
        case LAMIVEX_INCOMPLETE:
            return "some images could not be decoded or written";
        case LAMIVEX_FOLDER_BUSY:
            return "another extraction is writing into the folder";
        default:
            return LamivexDoc_ResultText(code);
    }
}

LAMIVEXOUT_API const char* LamivexOut_KindName(int32_t kind) {
    return lvx::output::kindName(kind);
}

LAMIVEXOUT_API int32_t LamivexOut_PixelSize(uint32_t format) {
    return lvx::output::pixelSize(format);
}

LAMIVEXOUT_API int32_t LamivexOut_EncodePng(const LamivexImage* image, const LamivexPngOptions* options,
                                            LamivexPngSink sink, void* context, LamivexError* error) {
    return guarded(error, [&] {
        // The argument checks run inside guarded, so their text reaches error like any other
        // failure.
        if (image == nullptr || sink == nullptr)
            return fail(error, LAMIVEX_INVALID_ARGUMENT, "a null argument");
        bool keepAlpha = false;
        lvx::output::PngEncoding encoding{};
        if (Status status = pngOptions(options, keepAlpha, encoding); !status.ok())
            return answer(status, error);
        const Status status = lvx::output::encodePng(
            *image, keepAlpha, encoding,
            [sink, context](const uint8_t* data, size_t size) { return sink(context, data, size) == 0; });
        // That code is replaced here with a message saying the sink, not a file, stopped the
        // encoder.
        if (status.code == LAMIVEX_WRITE_FAILED)
            return fail(error, status.code, "the sink stopped the encoder");
        return answer(status, error);
    });
}

LAMIVEXOUT_API int32_t LamivexOut_WritePng(const char* path, const LamivexImage* image,
                                           const LamivexPngOptions* options, LamivexError* error) {
    return guarded(error, [&] {
        if (path == nullptr || image == nullptr)
            return fail(error, LAMIVEX_INVALID_ARGUMENT, "a null argument");
        bool keepAlpha = false;
        lvx::output::PngEncoding encoding{};
        if (Status status = pngOptions(options, keepAlpha, encoding); !status.ok())
            return answer(status, error);
        return answer(lvx::output::writePngFile(path, *image, keepAlpha, encoding), error);
    });
}

LAMIVEXOUT_API int32_t LamivexOut_Crop(void* pixels, uint32_t format, LamivexRect* rect,
                                       const LamivexRect* canvas, int32_t crop) {
    // This export has no error record and no exception frame: a null pointer, an unknown format
    // (pixelSize 0) or a crop mode outside NONE..VISIBLE gives LAMIVEX_INVALID_ARGUMENT alone.
    if (pixels == nullptr || rect == nullptr || canvas == nullptr || lvx::output::pixelSize(format) == 0 ||
        crop < LAMIVEX_CROP_NONE || crop > LAMIVEX_CROP_VISIBLE)
        return LAMIVEX_INVALID_ARGUMENT;
    lvx::output::cropImage(static_cast<uint8_t*>(pixels), format, *rect, *canvas, crop);
    return 0;
}

LAMIVEXOUT_API int32_t LamivexOut_CreatePool(const LamivexPoolOptions* options, LamivexWriterPool** pool) {
    if (options == nullptr || pool == nullptr) return LAMIVEX_INVALID_ARGUMENT;
    const LamivexPoolOptions given = readSized(options);
    // The record must cover at least size and threads. A zero busy or images value takes the
    // defaults below, and negative values are rejected.
    if (options->size < sizeof(uint32_t) + sizeof(int32_t) || given.threads < 1 ||
        given.threads > kMaxThreads || given.busy < 0 || given.images < 0)
        return LAMIVEX_INVALID_ARGUMENT;
    try {
        const auto threads = static_cast<unsigned>(given.threads);
        *pool = new LamivexWriterPool(threads, given.busy == 0 ? threads : static_cast<unsigned>(given.busy),
                                      given.images == 0 ? 2 * threads : static_cast<size_t>(given.images));
        return 0;
    } catch (...) {
        // Out of memory, or the system refused another thread.
        return LAMIVEX_NO_MEMORY;
    }
}

LAMIVEXOUT_API void LamivexOut_CancelPool(LamivexWriterPool* pool) {
    // Cancelling does not free the handle; LamivexOut_ClosePool must still be called.
    if (pool != nullptr) pool->pool.cancel();
}

LAMIVEXOUT_API void LamivexOut_ClosePool(LamivexWriterPool* pool) {
    // Deleting null does nothing, so closing a null handle is allowed.
    delete pool;
}

LAMIVEXOUT_API void LamivexOut_RemovePendingFiles(void) {
    lvx::TemporaryFile::removeAll();
}

LAMIVEXOUT_API int32_t LamivexOut_Extract(LamivexDoc* document, const char* folder,
                                          const LamivexExtractOptions* options, LamivexExtractReport* report,
                                          LamivexError* error) {
    // outcome is declared outside the guarded body, so the report below is filled even when the
    // extraction failed or threw, with whatever outcome holds at that point.
    lvx::output::ExtractOutcome outcome;
    const int32_t code = guarded(error, [&] {
        if (document == nullptr || folder == nullptr)
            return fail(error, LAMIVEX_INVALID_ARGUMENT, "a null argument");
        // A record that is given must cover size and flags (two 32-bit words); null options mean
        // all defaults.
        if (options != nullptr && options->size < sizeof(uint32_t) * 2)
            return fail(error, LAMIVEX_INVALID_ARGUMENT, "the options' size is not set");
        const LamivexExtractOptions given = readSized(options);
        lvx::output::ExtractSettings settings;
        settings.flags = given.flags;
        settings.crop = given.crop;
        settings.compression = given.compression;
        // settings.images is set only when a list is given, so "no list" stays distinct from an
        // empty list. A non-null pointer with count 0 still sets it, while a negative count, or a
        // null pointer with a positive count, is rejected.
        if (given.images != nullptr || given.imageCount != 0) {
            if (given.imageCount < 0 || (given.images == nullptr && given.imageCount > 0))
                return fail(error, LAMIVEX_INVALID_ARGUMENT, "a bad list of images");
            settings.images.emplace(given.images, given.images + given.imageCount);
        }
        settings.document = given.document != nullptr ? given.document : "";
        // The inner WriterPool is taken from the handle; a null handle leaves settings.pool null.
        settings.pool = given.pool != nullptr ? &given.pool->pool : nullptr;
        settings.callback = given.callback;
        settings.context = given.context;
        return answer(lvx::output::extractDocument(document, folder, settings, outcome), error);
    });
    // The report is written only when its size covers at least the size field itself.
    if (report != nullptr && report->size >= sizeof(uint32_t)) {
        LamivexExtractReport full{};
        full.size = report->size;
        full.images = outcome.images;
        full.written = outcome.written;
        full.noPixels = outcome.noPixels;
        full.decodeFailures = outcome.decodeFailures;
        full.writeFailures = outcome.writeFailures;
        // The boolean is widened to 1 or 0 for the C record.
        full.manifest = outcome.manifest ? 1 : 0;
        // composite is cut to fit, and the terminator comes from the zero-initialised record.
        const size_t length = std::min(outcome.composite.size(), sizeof full.composite - 1);
        std::memcpy(full.composite, outcome.composite.data(), length);
        // Only the smaller of the caller's size and this record's size is copied back, so an older
        // caller's shorter record is never overrun, and its own size value is kept.
        std::memcpy(report, &full, std::min<size_t>(report->size, sizeof full));
    }
    return code;
}

LAMIVEXOUT_API int32_t LamivexOut_IsExtracted(const char* document, const char* folder) {
    // A null argument, a failed check or any exception all answer 0, so every failure reads as
    // "not extracted".
    if (document == nullptr || folder == nullptr) return 0;
    try {
        return lvx::output::extractedBefore(document, folder) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

LAMIVEXOUT_API int32_t LamivexOut_CountImages(LamivexDoc* document, const LamivexExtractOptions* options,
                                              int32_t* count) {
    // Unlike LamivexOut_Extract, this export takes no error record: bad input and failures come
    // back only as codes.
    if (document == nullptr || count == nullptr ||
        (options != nullptr && options->size < sizeof(uint32_t) * 2))
        return LAMIVEX_INVALID_ARGUMENT;
    return guarded(nullptr, [&] {
        const LamivexExtractOptions given = readSized(options);
        lvx::output::ExtractSettings settings;
        settings.flags = given.flags;
        settings.crop = given.crop;
        settings.compression = given.compression;
        if (given.images != nullptr || given.imageCount != 0) {
            if (given.imageCount < 0 || given.images == nullptr) return int32_t{LAMIVEX_INVALID_ARGUMENT};
            settings.images.emplace(given.images, given.images + given.imageCount);
        }
        // Only the code of countImages' Status is returned; its message is dropped.
        return lvx::output::countImages(document, settings, *count).code;
    });
}

LAMIVEXOUT_API int32_t LamivexOut_DocumentFolders(const char* const* places, int32_t count, char* folders,
                                                  size_t size, size_t* needed, int32_t* renamed) {
    // A negative count, or a positive count with a null array, is rejected before any entry is
    // read.
    if (count < 0 || (count > 0 && places == nullptr)) return LAMIVEX_INVALID_ARGUMENT;
    return guarded(nullptr, [&] {
        std::vector<std::string> given;
        given.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            // Each place must be present and relative: an entry starting with '/' is refused.
            if (places[i] == nullptr || places[i][0] == '/') return int32_t{LAMIVEX_INVALID_ARGUMENT};
            given.emplace_back(places[i]);
        }
        const auto result = lvx::output::documentFolders(given);
        // An empty result from documentFolders is reported as an invalid argument.
        if (!result) return int32_t{LAMIVEX_INVALID_ARGUMENT};
        // The output packs each folder name with its NUL back to back, and total counts those
        // bytes; for example, folders "a" and "bc" need 2 + 3 = 5 bytes.
        size_t total = 0;
        for (const auto& folder : *result)
            total += folder.folder.size() + 1;
        // needed is set before the size check, so a caller can first pass size 0 to learn the size
        // and then call again with a buffer of that length.
        if (needed != nullptr) *needed = total;
        if (size < total || (total > 0 && folders == nullptr)) return int32_t{LAMIVEX_BUFFER_TOO_SMALL};
        for (const auto& folder : *result) {
            std::memcpy(folders, folder.folder.c_str(), folder.folder.size() + 1);
            folders += folder.folder.size() + 1;
        }
        // renamed gets one flag per folder in result order, and only once the names have been
        // copied.
        if (renamed != nullptr) {
            for (size_t i = 0; i < result->size(); ++i)
                renamed[i] = (*result)[i].renamed ? 1 : 0;
        }
        return int32_t{0};
    });
}

}  // extern "C"
