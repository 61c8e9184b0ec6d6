// The eight exports: each checks its preconditions, makes one call into the document and turns every
// exception into its result code. Nothing is thrown across this boundary.
#include <new>

#include "exports/Cropping.h"
#include "exports/Lamivex.h"
#include "lamivex.h"
#include "lamivexdoc.h"

static_assert(sizeof(LamivexRect) == sizeof(lvx::RECT) && alignof(LamivexRect) == alignof(lvx::RECT),
              "the public rectangle is the platform rectangle");

namespace {

constexpr int32_t kVersion = 103;

// The single open document; owned here from a successful open to Lamivex_Close.
CLamivex* document = nullptr;

// The core names what it refuses more finely than these exports may answer: they report an
// unsupported compression and a plane too large as 1, as they always have.
int32_t ExportCode(int32_t code) {
    return code == LAMIVEX_COMPRESSION || code == LAMIVEX_PLANE_TOO_LARGE ? LAMIVEX_UNSUPPORTED : code;
}

lvx::RECT* AsRect(LamivexRect* r) {
    return reinterpret_cast<lvx::RECT*>(r);
}
const lvx::RECT* AsRect(const LamivexRect* r) {
    return reinterpret_cast<const lvx::RECT*>(r);
}

}  // namespace

int32_t LAMIVEX_CALL Lamivex_GetVersion(void) {
    return kVersion;
}

int32_t LAMIVEX_CALL Lamivex_Open(const char* path, int32_t maxDimension, int32_t /*reserved*/) {
    if (document != nullptr) return LAMIVEX_ALREADY_OPEN;
    try {
        document = new CLamivex(path, maxDimension);
        return LAMIVEX_OK;
    } catch (const CZanFileException& e) {
        return e.code;
    } catch (const CoreError& e) {
        return ExportCode(e.code);
    } catch (...) {
        // Memory ran out for the document, its records or the scratch buffer.
        return LAMIVEX_UNSUPPORTED;
    }
}

void LAMIVEX_CALL Lamivex_Close(void) {
    delete document;
    document = nullptr;
}

int32_t LAMIVEX_CALL Lamivex_GetLayerCount(void) {
    if (document == nullptr) return LAMIVEX_NOT_OPEN;
    return document->GetLayerCount();
}

int32_t LAMIVEX_CALL Lamivex_GetImageInfo(ImageInfo* info) {
    if (document == nullptr) return LAMIVEX_NOT_OPEN;
    if (info == nullptr) return LAMIVEX_UNSUPPORTED;
    return document->GetImageInfo(info);
}

int32_t LAMIVEX_CALL Lamivex_GetImage(int32_t index, void* buffer, uint32_t bufferSize,
                                      LamivexRect* bufferRect) {
    if (document == nullptr) return LAMIVEX_NOT_OPEN;
    if (bufferRect == nullptr) return LAMIVEX_UNSUPPORTED;
    int32_t code = LAMIVEX_OK;
    try {
        document->GetImage(index, static_cast<uint8_t*>(buffer), bufferSize, AsRect(bufferRect));
    } catch (const CoreError& e) {
        code = e.code;
    } catch (...) {
        code = LAMIVEX_GENERIC_ERROR;
    }
    // Whatever the decode made of a file that shrank under it (zeros past its new end), it is void.
    try {
        document->CheckFile();
    } catch (const CoreError& e) {
        return e.code;
    }
    return code;
}

LamivexRect* LAMIVEX_CALL Lamivex_UnderScan(void* buffer, LamivexRect* bufferRect,
                                            const LamivexRect* clipRect) {
    if (buffer == nullptr || bufferRect == nullptr || clipRect == nullptr) return bufferRect;
    CropToRect(static_cast<uint8_t*>(buffer), AsRect(bufferRect), AsRect(clipRect));
    return bufferRect;
}

LamivexRect* LAMIVEX_CALL Lamivex_Minimize(void* buffer, LamivexRect* bufferRect) {
    if (buffer == nullptr || bufferRect == nullptr) return bufferRect;
    TrimToOpaque(static_cast<uint8_t*>(buffer), AsRect(bufferRect));
    return bufferRect;
}
