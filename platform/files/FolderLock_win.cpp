#include <windows.h>

#include "lvx/FolderLock.h"
#include "lvx/WideText_win.h"

namespace lvx {

FolderLock::Outcome FolderLock::take(const std::string& folder, std::unique_ptr<FolderLock>& lock) {
    lock.reset();
    const std::wstring path = WideFromUtf8(folder + "\\.lamivex-writing");
    const HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ? Outcome::Busy
                                                                                : Outcome::Unsupported;
    }
    lock.reset(new FolderLock(reinterpret_cast<intptr_t>(h)));
    return Outcome::Held;
}

FolderLock::~FolderLock() {
    CloseHandle(reinterpret_cast<HANDLE>(handle_));  // the file goes with its last handle
}

}  // namespace lvx
