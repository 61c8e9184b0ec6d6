#include "file/ZanFile.h"

namespace {
constexpr int32_t kFileError = 100;
}

CZanFile::CZanFile(const char* path, uint32_t access, uint32_t shareMode, uint32_t disposition)
    : handle(lvx::CreateFileA(path, access, shareMode, nullptr, disposition, lvx::FILE_ATTRIBUTE_NORMAL,
                              nullptr)) {
    if (handle == lvx::INVALID_HANDLE_VALUE) throw CZanFileException{kFileError};
}

CZanFile::CZanFile(lvx::HANDLE adopted) : handle(adopted) {
    if (handle == lvx::INVALID_HANDLE_VALUE || handle == nullptr) throw CZanFileException{kFileError};
}

CZanFile::~CZanFile() {
    lvx::CloseHandle(handle);
}

CZanFileMapping::CZanFileMapping(lvx::HANDLE file) : handle(nullptr), view(nullptr), size(0) {
    if (file == nullptr) throw CZanFileException{kFileError};
    // The size is taken before the mapping and after it, and the smaller kept: a file that grows or
    // shrinks meanwhile (a copy still being written, a program saving over it) never gives a size beyond
    // the bytes the view covers.
    lvx::DWORD high = 0, highAfter = 0;
    const lvx::DWORD before = lvx::GetFileSize(file, &high);
    handle = lvx::CreateFileMappingA(file, nullptr, lvx::PAGE_READONLY, 0, 0, nullptr);
    if (handle == nullptr) throw CZanFileException{kFileError};
    view = static_cast<const uint8_t*>(lvx::MapViewOfFile(handle, lvx::FILE_MAP_READ, 0, 0, 0));
    const lvx::DWORD after = lvx::GetFileSize(file, &highAfter);
    size = before < after ? before : after;
    if (view == nullptr || high != 0 || highAfter != 0 || size == lvx::INVALID_FILE_SIZE) {
        if (view != nullptr) lvx::UnmapViewOfFile(view);
        lvx::CloseHandle(handle);
        throw CZanFileException{kFileError};
    }
}

CZanFileMapping::~CZanFileMapping() {
    lvx::UnmapViewOfFile(view);
    lvx::CloseHandle(handle);
}

bool CZanFileMapping::Lost(lvx::HANDLE file) const {
    if (lvx::ViewLost(view) != 0) return true;
    lvx::DWORD high = 0;
    const lvx::DWORD low = lvx::GetFileSize(file, &high);
    if (low == lvx::INVALID_FILE_SIZE && high == 0) return false;  // cannot tell; no read failed
    return (uint64_t{high} << 32 | low) < size;
}
