// Paths are UTF-8, as the program receives them (lvx::ProgramArguments): files are created, renamed and
// removed through the UTF-16 calls, so any name the system can hold is written.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "lvx/TemporaryFile.h"
#include "lvx/WideText_win.h"

namespace lvx {

namespace {

// Ctrl+C or the console closing: the default handler then ends the program. The files were opened
// with delete sharing, so they can be removed while a writer still holds them.
BOOL WINAPI removePendingTemporaries(DWORD) {
    TemporaryFile::removeAll();
    return FALSE;
}

std::string systemErrorText(DWORD error) {
    char text[256] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                   0, text, sizeof text, nullptr);
    std::string message(text, n);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message.empty() ? "system error " + std::to_string(error) : message;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& finalPath) : finalPath_(finalPath) {
    thread_local std::mt19937 random{std::random_device{}()};
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_EXISTS;
    for (int attempt = 0; attempt < 100 && handle == INVALID_HANDLE_VALUE && error == ERROR_FILE_EXISTS;
         ++attempt) {
        name_ = finalPath + ".tmp-";
        for (int i = 0; i < 6; ++i)
            name_ += kLetters[random() % (sizeof kLetters - 1)];
        handle = CreateFileW(WideFromUtf8(name_).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                             CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) error = GetLastError();
    }
    if (handle == INVALID_HANDLE_VALUE) {
        error_ = systemErrorText(error);
        return;
    }
    created_ = true;
    pending_.emplace(name_.c_str());
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        error_ = "cannot open the temporary file";
        return;
    }
    file_ = _fdopen(fd, "wb");
    if (file_ == nullptr) {
        _close(fd);
        error_ = "cannot open the temporary file";
    }
}

TemporaryFile::~TemporaryFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (created_) DeleteFileW(WideFromUtf8(name_).c_str());
}

std::string TemporaryFile::commit() {
    bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    if (written) {
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file_)));
        if (!FlushFileBuffers(handle)) {
            const DWORD error = GetLastError();
            std::fclose(file_);
            file_ = nullptr;
            return systemErrorText(error);
        }
    }
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) return std::strerror(errno);
    // Written through: the move is on the disk when it returns.
    if (!MoveFileExW(WideFromUtf8(name_).c_str(), WideFromUtf8(finalPath_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return systemErrorText(GetLastError());
    created_ = false;
    return {};
}

void TemporaryFile::removeAll() {
    forEachPendingFile([](const char* name) { DeleteFileW(WideFromUtf8(name).c_str()); });
    removePendingFilesElsewhere();
}

void TemporaryFile::removeAllOnInterrupt() {
    SetConsoleCtrlHandler(removePendingTemporaries, TRUE);
}

}  // namespace lvx
