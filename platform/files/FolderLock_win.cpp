// The lock is the file opened without sharing: while one handle holds it, every other open fails with
// a sharing violation. It is opened to be deleted on close, so the system removes it when the handle
// closes, also when the process ends any other way.
#include <windows.h>

#include "lvx/FolderLock.h"
#include "lvx/WideText_win.h"

namespace lvx {

FolderLock::FolderLock(const std::string& folder) : path_(folder + "/" + kFileName) {
    const std::wstring name = WideFromUtf8(path_);
    // A file being deleted (its holder just closed it) refuses to be opened for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
        HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            handle_ = handle;
            state_ = State::Held;
            return;
        }
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION) {
            state_ = State::Busy;
            return;
        }
        if (error != ERROR_ACCESS_DENIED) return;
        Sleep(10);
    }
}

FolderLock::~FolderLock() {
    if (state_ == State::Held) CloseHandle(static_cast<HANDLE>(handle_));
}

}  // namespace lvx
