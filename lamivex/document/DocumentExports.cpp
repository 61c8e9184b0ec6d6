// The exports of lamivexdoc.h: each checks its arguments, makes one call into the document and turns
// every exception into its code and message. Nothing is thrown across this boundary.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string_view>

#include "composite/Compositor.h"
#include "document/Failure.h"
#include "document/PsdDocument.h"
#include "lamivexdoc.h"
#include "lvx/FileApi.h"

namespace {

// The decode options this library knows; LAMIVEX_IGNORE_MASK only for layers, LAMIVEX_RGBA16 not with
// LAMIVEX_BGRA.
bool KnownDecodeOptions(uint32_t options, bool layer) {
    const uint32_t known =
        LAMIVEX_BGRA | LAMIVEX_RGBA16 | LAMIVEX_COLOR_MANAGED | (layer ? LAMIVEX_IGNORE_MASK : 0);
    if ((options & ~known) != 0) return false;
    return (options & LAMIVEX_BGRA) == 0 || (options & LAMIVEX_RGBA16) == 0;
}

void Report(LamivexError* error, int32_t code, const char* message) {
    if (error == nullptr) return;
    error->code = code;
    // Cut on a character boundary: the message stays valid UTF-8.
    size_t n = std::strlen(message);
    if (n >= sizeof error->message) {
        n = sizeof error->message - 1;
        while (n > 0 && (static_cast<unsigned char>(message[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(error->message, message, n);
    error->message[n] = '\0';
}

// Runs work, which returns nothing or throws; returns the code and fills error on failure. The one
// place where the core's failures become this interface's codes and messages: doc is the document the
// work is on (null before there is one), opening whether the work opens it.
template <typename Work>
int32_t Frame(LamivexError* error, const LamivexDoc* doc, bool opening, Work work) {
    try {
        work();
        return LAMIVEX_OK;
    } catch (const DocumentFailure& failure) {
        Report(error, failure.code, failure.message.c_str());
        return failure.code;
    } catch (const CoreError& e) {
        const DocumentFailure failure = Explain(e, doc, opening);
        Report(error, failure.code, failure.message.c_str());
        return failure.code;
    } catch (const std::bad_alloc&) {
        Report(error, LAMIVEX_NO_MEMORY, "out of memory");
        return LAMIVEX_NO_MEMORY;
    } catch (...) {
        // Nothing else is thrown by the document; should it be, the caller still gets a code.
        Report(error, LAMIVEX_GENERIC_ERROR, "unexpected failure");
        return LAMIVEX_GENERIC_ERROR;
    }
}

int32_t Invalid(LamivexError* error, const char* what) {
    Report(error, LAMIVEX_INVALID_ARGUMENT, what);
    return LAMIVEX_INVALID_ARGUMENT;
}

template <typename Open>
int32_t OpenWith(LamivexDoc** document, LamivexError* error, Open open) {
    if (document == nullptr) return Invalid(error, "no place given for the document");
    *document = nullptr;
    std::unique_ptr<LamivexDoc> doc(new (std::nothrow) LamivexDoc);
    if (doc == nullptr) {
        Report(error, LAMIVEX_NO_MEMORY, "out of memory");
        return LAMIVEX_NO_MEMORY;
    }
    const int32_t code = Frame(error, doc.get(), true, [&] { open(*doc); });
    if (code == LAMIVEX_OK) *document = doc.release();
    return code;
}

void Store(LamivexRect* out, const lvx::RECT& rect) {
    if (out != nullptr) *out = LamivexRect{rect.left, rect.top, rect.right, rect.bottom};
}

// A caller's options record as this library's version of it: the fields that lie within the caller's
// size, later ones 0. False when the size does not reach past the field before `first` (its size was
// not set).
template <typename Options>
bool Sized(const Options* given, size_t first, Options& out) {
    out = Options{};
    if (given == nullptr) return true;
    if (given->size < first) return false;
    std::memcpy(&out, given, std::min<size_t>(given->size, sizeof out));
    out.size = sizeof out;
    return true;
}

bool LimitsOf(const LamivexOpenOptions* options, OpenLimits& limits) {
    LamivexOpenOptions o;
    if (!Sized(options, offsetof(LamivexOpenOptions, maxDimension) + sizeof o.maxDimension, o)) return false;
    limits.maxDimension = o.maxDimension > 0 ? o.maxDimension : -1;
    limits.maxPixels = o.maxPixels != 0 ? o.maxPixels : LAMIVEX_DEFAULT_MAX_PIXELS;
    return true;
}

// What the functions that take maxDimension alone open with.
OpenLimits LimitsOf(int32_t maxDimension) {
    OpenLimits limits;
    limits.maxDimension = maxDimension;
    return limits;
}

}  // namespace

int32_t LamivexDoc_GetVersion(void) {
    return LAMIVEXDOC_VERSION;
}

const char* LamivexDoc_ResultText(int32_t code) {
    switch (code) {
        case LAMIVEX_OK:
            return "success";
        case LAMIVEX_UNSUPPORTED:
            return "not supported";
        case LAMIVEX_FILE_ERROR:
            return "cannot open or read the file";
        case LAMIVEX_GENERIC_ERROR:
            return "damaged layer group data";
        case LAMIVEX_OUT_OF_FILE:
            return "damaged or truncated document";
        case LAMIVEX_ALREADY_OPEN:
            return "another document is already open";
        case LAMIVEX_BAD_HEADER:
            return "unsupported PSD header";
        case LAMIVEX_TOO_LARGE:
            return "the image is too large";
        case LAMIVEX_NOT_RGB:
            return "not an RGB document";
        case LAMIVEX_NOT_8BIT:
            return "not an 8-bit document";
        case LAMIVEX_NOT_OPEN:
            return "no document is open";
        case LAMIVEX_CORRUPT_RLE:
            return "corrupt run-length data";
        case LAMIVEX_BAD_INDEX:
            return "no such layer";
        case LAMIVEX_NOT_PSD:
            return "not a PSD file";
        case LAMIVEX_PSB:
            return "PSB (large document) files are not read";
        case LAMIVEX_COMPRESSION:
            return "unknown channel compression";
        case LAMIVEX_PLANE_TOO_LARGE:
            return "more pixels than the pixel budget";
        case LAMIVEX_NO_MEMORY:
            return "out of memory";
        case LAMIVEX_BUFFER_TOO_SMALL:
            return "the buffer is smaller than the image";
        case LAMIVEX_INVALID_ARGUMENT:
            return "invalid argument";
        case LAMIVEX_NESTED_TOO_DEEP:
            return "groups nested too deep";
        case LAMIVEX_CORRUPT_ZIP:
            return "corrupt ZIP data";
        default:
            return "unknown result code";
    }
}

namespace {

int32_t OpenPath(const char* path, const OpenLimits& limits, LamivexDoc** document, LamivexError* error) {
    if (path == nullptr) return Invalid(error, "no path given");
    return OpenWith(document, error, [&](LamivexDoc& doc) {
        const lvx::HANDLE handle =
            lvx::CreateFileUtf8(path, lvx::GENERIC_READ, lvx::FILE_SHARE_READ, nullptr, lvx::OPEN_EXISTING,
                                lvx::FILE_ATTRIBUTE_NORMAL, nullptr);
        doc.OpenHandle(handle,
                       std::filesystem::path(std::u8string_view(reinterpret_cast<const char8_t*>(path))),
                       limits);
    });
}

int32_t OpenData(const void* data, size_t size, const OpenLimits& limits, LamivexDoc** document,
                 LamivexError* error) {
    if (data == nullptr && size != 0) return Invalid(error, "no data given");
    return OpenWith(document, error, [&](LamivexDoc& doc) {
        doc.OpenMemory(static_cast<const uint8_t*>(data), size, limits);
    });
}

int32_t OpenWide(const wchar_t* path, const OpenLimits& limits, LamivexDoc** document, LamivexError* error) {
    if (path == nullptr) return Invalid(error, "no path given");
    return OpenWith(document, error, [&](LamivexDoc& doc) {
        const lvx::HANDLE handle =
            lvx::CreateFileWide(path, lvx::GENERIC_READ, lvx::FILE_SHARE_READ, nullptr, lvx::OPEN_EXISTING,
                                lvx::FILE_ATTRIBUTE_NORMAL, nullptr);
        doc.OpenHandle(handle, std::filesystem::path(path), limits);
    });
}

constexpr const char* kUnsizedOpenOptions = "LamivexOpenOptions.size is not set";

}  // namespace

int32_t LamivexDoc_Open(const char* path, const LamivexOpenOptions* options, LamivexDoc** document,
                        LamivexError* error) {
    OpenLimits limits;
    if (!LimitsOf(options, limits)) return Invalid(error, kUnsizedOpenOptions);
    return OpenPath(path, limits, document, error);
}

int32_t LamivexDoc_OpenBytes(const void* data, size_t size, const LamivexOpenOptions* options,
                             LamivexDoc** document, LamivexError* error) {
    OpenLimits limits;
    if (!LimitsOf(options, limits)) return Invalid(error, kUnsizedOpenOptions);
    return OpenData(data, size, limits, document, error);
}

int32_t LamivexDoc_OpenFile(const char* path, int32_t maxDimension, LamivexDoc** document,
                            LamivexError* error) {
    return OpenPath(path, LimitsOf(maxDimension), document, error);
}

int32_t LamivexDoc_OpenMemory(const void* data, size_t size, int32_t maxDimension, LamivexDoc** document,
                              LamivexError* error) {
    return OpenData(data, size, LimitsOf(maxDimension), document, error);
}

// Declared for Windows only, where paths are UTF-16; elsewhere wide paths are UTF-32 and still open.
extern "C" LAMIVEXDOC_API int32_t LamivexDoc_OpenW(const wchar_t* path, const LamivexOpenOptions* options,
                                                   LamivexDoc** document, LamivexError* error);
extern "C" LAMIVEXDOC_API int32_t LamivexDoc_OpenFileW(const wchar_t* path, int32_t maxDimension,
                                                       LamivexDoc** document, LamivexError* error);
int32_t LamivexDoc_OpenW(const wchar_t* path, const LamivexOpenOptions* options, LamivexDoc** document,
                         LamivexError* error) {
    OpenLimits limits;
    if (!LimitsOf(options, limits)) return Invalid(error, kUnsizedOpenOptions);
    return OpenWide(path, limits, document, error);
}

int32_t LamivexDoc_OpenFileW(const wchar_t* path, int32_t maxDimension, LamivexDoc** document,
                             LamivexError* error) {
    return OpenWide(path, LimitsOf(maxDimension), document, error);
}

void LamivexDoc_Close(LamivexDoc* document) {
    delete document;
}

int32_t LamivexDoc_GetInfo(const LamivexDoc* document, LamivexDocInfo* info) {
    if (document == nullptr || info == nullptr) return LAMIVEX_INVALID_ARGUMENT;
    *info = document->Info();
    return LAMIVEX_OK;
}

int32_t LamivexDoc_GetLayer(const LamivexDoc* document, int32_t index, LamivexLayer* layer) {
    if (document == nullptr || layer == nullptr) return LAMIVEX_INVALID_ARGUMENT;
    return document->Layer(index, *layer);
}

int32_t LamivexDoc_GetFormat(const LamivexDoc* document, LamivexFormat* format) {
    if (document == nullptr || format == nullptr || format->size < 8) return LAMIVEX_INVALID_ARGUMENT;
    document->Format(*format);
    return LAMIVEX_OK;
}

int32_t LamivexDoc_GetChannelCount(const LamivexDoc* document, int32_t index) {
    if (document == nullptr) return -LAMIVEX_INVALID_ARGUMENT;
    return document->ChannelCount(index);
}

int32_t LamivexDoc_GetChannel(const LamivexDoc* document, int32_t index, int32_t k, LamivexChannel* channel) {
    if (document == nullptr || channel == nullptr || channel->size < 8) return LAMIVEX_INVALID_ARGUMENT;
    return document->Channel(index, k, *channel);
}

int32_t LamivexDoc_DecodeChannel(LamivexDoc* document, int32_t index, int32_t k, void* plane, size_t size,
                                 LamivexError* error) {
    if (document == nullptr) return Invalid(error, "no document given");
    return Frame(error, document, false,
                 [&] { document->DecodeChannel(index, k, static_cast<uint8_t*>(plane), plane ? size : 0); });
}

const char* LamivexDoc_ColorNote(LamivexDoc* document, uint32_t options) {
    if (document == nullptr) return nullptr;
    try {
        return document->ColorNote((options & LAMIVEX_COLOR_MANAGED) != 0).c_str();
    } catch (...) {
        return "the colour conversion could not be prepared: out of memory";
    }
}

uint64_t LamivexDoc_ImageSize(const LamivexRect* rect) {
    if (rect == nullptr) return 0;
    const int64_t w = int64_t{rect->right} - rect->left, h = int64_t{rect->bottom} - rect->top;
    return w <= 0 || h <= 0 ? 0 : static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * 4;
}

int32_t LamivexDoc_DecodeLayer(LamivexDoc* document, int32_t index, uint32_t options, void* pixels,
                               size_t size, LamivexRect* rect, LamivexError* error) {
    if (document == nullptr) return Invalid(error, "no document given");
    if (!KnownDecodeOptions(options, true)) return Invalid(error, "unknown decode options");
    return Frame(error, document, false, [&] {
        lvx::RECT got{};
        document->DecodeLayer(index, options, static_cast<uint8_t*>(pixels), pixels ? size : 0, got);
        Store(rect, got);
    });
}

int32_t LamivexDoc_DecodeMask(LamivexDoc* document, int32_t index, void* pixels, size_t size,
                              LamivexRect* rect, LamivexError* error) {
    if (document == nullptr) return Invalid(error, "no document given");
    return Frame(error, document, false, [&] {
        lvx::RECT got{};
        document->DecodeMask(index, static_cast<uint8_t*>(pixels), pixels ? size : 0, got);
        Store(rect, got);
    });
}

int32_t LamivexDoc_Composite(LamivexDoc* document, const LamivexCompositeOptions* options, void* pixels,
                             size_t size, LamivexRect* rect, LamivexCompositeReport* report,
                             LamivexError* error) {
    if (document == nullptr) return Invalid(error, "no document given");
    LamivexCompositeOptions o;
    if (!Sized(options, offsetof(LamivexCompositeOptions, flags) + sizeof o.flags, o))
        return Invalid(error, "LamivexCompositeOptions.size is not set");
    if (o.flags > (LAMIVEX_COMPOSITE_BGRA | LAMIVEX_COMPOSITE_GROUP | LAMIVEX_COMPOSITE_BACKGROUND))
        return Invalid(error, "unknown composite options");
    if (o.hideCount < 0 || o.showCount < 0) return Invalid(error, "a negative count of layers");
    if ((o.hideCount > 0 && o.hide == nullptr) || (o.showCount > 0 && o.show == nullptr))
        return Invalid(error, "no list given for a count of layers");
    return Frame(error, document, false, [&] {
        lvx::RECT got{};
        LamivexCompositeReport kept{};
        document->Composite(o, static_cast<uint8_t*>(pixels), pixels ? size : 0, got,
                            report != nullptr ? *report : kept, Compositor::kScratchBytes);
        Store(rect, got);
    });
}

int32_t LamivexDoc_RenderLayerRect(LamivexDoc* document, int32_t index, LamivexRect* rect,
                                   LamivexError* error) {
    if (document == nullptr || rect == nullptr) return Invalid(error, "no document or rectangle given");
    return Frame(error, document, false, [&] { Store(rect, document->RenderLayerRect(index)); });
}

int32_t LamivexDoc_RenderLayer(LamivexDoc* document, int32_t index, const LamivexRenderOptions* options,
                               void* pixels, size_t size, LamivexRect* rect, LamivexCompositeReport* report,
                               LamivexError* error) {
    if (document == nullptr) return Invalid(error, "no document given");
    LamivexRenderOptions o;
    if (!Sized(options, offsetof(LamivexRenderOptions, flags) + sizeof o.flags, o))
        return Invalid(error, "LamivexRenderOptions.size is not set");
    if (o.flags > (LAMIVEX_COMPOSITE_BGRA | LAMIVEX_COMPOSITE_BACKGROUND))
        return Invalid(error, "unknown render options");
    return Frame(error, document, false, [&] {
        lvx::RECT got{};
        LamivexCompositeReport kept{};
        document->RenderLayer(
            index, o.flags, (o.flags & LAMIVEX_COMPOSITE_BACKGROUND) != 0 ? o.background : nullptr,
            static_cast<uint8_t*>(pixels), pixels ? size : 0, got, report != nullptr ? *report : kept);
        Store(rect, got);
    });
}

int32_t LamivexDoc_DecodeMerged(LamivexDoc* document, uint32_t options, void* pixels, size_t size,
                                LamivexRect* rect, LamivexError* error) {
    if (document == nullptr) return Invalid(error, "no document given");
    if (!KnownDecodeOptions(options, false)) return Invalid(error, "unknown decode options");
    return Frame(error, document, false, [&] {
        lvx::RECT got{};
        document->DecodeMerged(options, static_cast<uint8_t*>(pixels), pixels ? size : 0, got);
        Store(rect, got);
    });
}
