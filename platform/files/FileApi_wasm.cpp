// WebAssembly: no file system. A page has no files to open by name, and the document interface opens
// its documents from memory there (LamivexDoc_OpenMemory), so every open fails as for a missing file
// and there is nothing to map, size or close. The module then carries no file system and imports no
// system call for one.
#include "lvx/FileApi.h"

namespace lvx {

HANDLE CreateFileA(const char*, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
    return INVALID_HANDLE_VALUE;
}

HANDLE CreateFileUtf8(const char*, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
    return INVALID_HANDLE_VALUE;
}

HANDLE CreateFileWide(const wchar_t*, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
    return INVALID_HANDLE_VALUE;
}

HANDLE CreateFileMappingA(HANDLE, void*, DWORD, DWORD, DWORD, const char*) {
    return nullptr;
}

const void* MapViewOfFile(HANDLE, DWORD, DWORD, DWORD, uint64_t) {
    return nullptr;
}

BOOL UnmapViewOfFile(const void*) {
    return 0;
}

BOOL ViewLost(const void*) {
    return 0;
}

DWORD GetFileSize(HANDLE, DWORD*) {
    return INVALID_FILE_SIZE;
}

BOOL CloseHandle(HANDLE) {
    return 0;
}

}  // namespace lvx
