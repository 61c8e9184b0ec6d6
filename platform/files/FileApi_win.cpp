// Windows implementation of the file and mapping services: the system's own calls, unchanged.
#include "lvx/FileApi.h"

namespace {
// The layer's constants, taken before <windows.h> turns the same names into macros.
constexpr lvx::DWORD kLayerValues[] = {
    lvx::GENERIC_READ,  lvx::GENERIC_WRITE, lvx::FILE_SHARE_READ,  lvx::FILE_SHARE_WRITE,
    lvx::CREATE_ALWAYS, lvx::OPEN_EXISTING, lvx::OPEN_ALWAYS,      lvx::FILE_ATTRIBUTE_NORMAL,
    lvx::PAGE_READONLY, lvx::FILE_MAP_READ, lvx::INVALID_FILE_SIZE};
const lvx::HANDLE kLayerInvalidHandle = lvx::INVALID_HANDLE_VALUE;
}  // namespace

#include <windows.h>

#include <string>

// The layer passes its values through untouched, so they must be the system's.
static_assert(kLayerValues[0] == GENERIC_READ && kLayerValues[1] == GENERIC_WRITE &&
              kLayerValues[2] == FILE_SHARE_READ && kLayerValues[3] == FILE_SHARE_WRITE &&
              kLayerValues[4] == CREATE_ALWAYS && kLayerValues[5] == OPEN_EXISTING &&
              kLayerValues[6] == OPEN_ALWAYS && kLayerValues[7] == FILE_ATTRIBUTE_NORMAL &&
              kLayerValues[8] == PAGE_READONLY && kLayerValues[9] == FILE_MAP_READ &&
              kLayerValues[10] == INVALID_FILE_SIZE);
static_assert(sizeof(lvx::HANDLE) == sizeof(HANDLE) && sizeof(lvx::DWORD) == sizeof(DWORD) &&
              sizeof(lvx::BOOL) == sizeof(BOOL));

namespace lvx {

HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD attributes, HANDLE templateFile) {
    ::HANDLE h = ::CreateFileA(path, access, shareMode, static_cast<LPSECURITY_ATTRIBUTES>(security),
                               disposition, attributes, templateFile);
    return h == INVALID_HANDLE_VALUE ? kLayerInvalidHandle : h;
}

HANDLE CreateFileWide(const wchar_t* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                      DWORD attributes, HANDLE templateFile) {
    ::HANDLE h = ::CreateFileW(path, access, shareMode, static_cast<LPSECURITY_ATTRIBUTES>(security),
                               disposition, attributes, templateFile);
    return h == INVALID_HANDLE_VALUE ? kLayerInvalidHandle : h;
}

HANDLE CreateFileUtf8(const char* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                      DWORD attributes, HANDLE templateFile) {
    if (path == nullptr) return kLayerInvalidHandle;
    const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    if (n <= 0) return kLayerInvalidHandle;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), n) != n)
        return kLayerInvalidHandle;
    return CreateFileWide(wide.c_str(), access, shareMode, security, disposition, attributes, templateFile);
}

HANDLE CreateFileMappingA(HANDLE file, void* security, DWORD protect, DWORD maxSizeHigh, DWORD maxSizeLow,
                          const char* name) {
    return ::CreateFileMappingA(file, static_cast<LPSECURITY_ATTRIBUTES>(security), protect, maxSizeHigh,
                                maxSizeLow, name);
}

const void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, uint64_t length) {
    if (length > SIZE_MAX) return nullptr;
    return ::MapViewOfFile(mapping, access, offsetHigh, offsetLow, static_cast<SIZE_T>(length));
}

BOOL UnmapViewOfFile(const void* view) {
    return ::UnmapViewOfFile(view);
}

BOOL ViewLost(const void*) {
    return 0;
}

DWORD GetFileSize(HANDLE file, DWORD* sizeHigh) {
    ::DWORD high = 0;
    const ::DWORD low = ::GetFileSize(file, sizeHigh != nullptr ? &high : nullptr);
    if (sizeHigh != nullptr) *sizeHigh = high;
    return low;
}

BOOL CloseHandle(HANDLE handle) {
    return ::CloseHandle(handle);
}

}  // namespace lvx
