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

#include <map>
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

namespace {

// The views of files, by their first byte. A read of a view's page that the system cannot bring in (a
// network share gone, a removable disk pulled; under Wine, a file cut by a Linux program) raises
// EXCEPTION_IN_PAGE_ERROR, or an access violation where the page has gone from the file. The handler
// puts zeros in place of the whole view and marks it lost, so the read goes on and the reader learns
// afterwards (ViewLost) that what it read is not the file; it ends the process no more.
struct View {
    SIZE_T length = 0;
    bool lost = false;  // the view is now zeros of the system's memory, released with VirtualFree
};
SRWLOCK viewsLock = SRWLOCK_INIT;
std::map<uintptr_t, View>& Views() {
    static auto* views = new std::map<uintptr_t, View>;  // outlives every static destructor
    return *views;
}

// The view holding address, under viewsLock; null when there is none.
std::pair<const uintptr_t, View>* ViewAt(uintptr_t address) {
    auto& views = Views();
    auto it = views.upper_bound(address);
    if (it == views.begin()) return nullptr;
    --it;
    return address - it->first < it->second.length ? &*it : nullptr;
}

LONG CALLBACK OnPageFault(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* r = pointers->ExceptionRecord;
    if ((r->ExceptionCode != EXCEPTION_IN_PAGE_ERROR && r->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) ||
        r->NumberParameters < 2 || r->ExceptionInformation[0] != 0)  // reads only
        return EXCEPTION_CONTINUE_SEARCH;
    LONG answer = EXCEPTION_CONTINUE_SEARCH;
    AcquireSRWLockExclusive(&viewsLock);
    if (auto* view = ViewAt(r->ExceptionInformation[1])) {
        void* base = reinterpret_cast<void*>(view->first);
        if (view->second.lost) {
            answer = EXCEPTION_CONTINUE_EXECUTION;  // another thread put the zeros in while this one waited
        } else if (::UnmapViewOfFile(base) != 0) {
            // The address range is free for a moment: take it again at once, as zeros.
            view->second.lost =
                VirtualAlloc(base, view->second.length, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) == base;
            if (view->second.lost)
                answer = EXCEPTION_CONTINUE_EXECUTION;
            else
                Views().erase(view->first);  // lost to another allocation: the fault stands
        }
    }
    ReleaseSRWLockExclusive(&viewsLock);
    return answer;
}

}  // namespace

const void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, uint64_t length) {
    if (length > SIZE_MAX) return nullptr;
    static const PVOID handler = AddVectoredExceptionHandler(1, OnPageFault);
    if (handler == nullptr) return nullptr;
    void* view = ::MapViewOfFile(mapping, access, offsetHigh, offsetLow, static_cast<SIZE_T>(length));
    MEMORY_BASIC_INFORMATION region{};
    if (view == nullptr || VirtualQuery(view, &region, sizeof region) != sizeof region) {
        if (view != nullptr) ::UnmapViewOfFile(view);
        return nullptr;
    }
    AcquireSRWLockExclusive(&viewsLock);
    try {
        Views()[reinterpret_cast<uintptr_t>(view)] = View{region.RegionSize, false};
    } catch (...) {
        ReleaseSRWLockExclusive(&viewsLock);
        ::UnmapViewOfFile(view);
        return nullptr;
    }
    ReleaseSRWLockExclusive(&viewsLock);
    return view;
}

BOOL UnmapViewOfFile(const void* view) {
    AcquireSRWLockExclusive(&viewsLock);
    auto& views = Views();
    const auto it = views.find(reinterpret_cast<uintptr_t>(view));
    const bool lost = it != views.end() && it->second.lost;
    if (it != views.end()) views.erase(it);
    ReleaseSRWLockExclusive(&viewsLock);
    return lost ? VirtualFree(const_cast<void*>(view), 0, MEM_RELEASE) : ::UnmapViewOfFile(view);
}

BOOL ViewLost(const void* view) {
    AcquireSRWLockShared(&viewsLock);
    const auto* found = ViewAt(reinterpret_cast<uintptr_t>(view));
    const bool lost =
        found != nullptr && found->first == reinterpret_cast<uintptr_t>(view) && found->second.lost;
    ReleaseSRWLockShared(&viewsLock);
    return lost ? 1 : 0;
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
