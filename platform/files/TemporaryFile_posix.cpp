#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "lvx/TemporaryFile.h"

namespace lvx {

namespace {

extern "C" void removePendingTemporaries(int signalNumber) {
    TemporaryFile::removeAll();
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// Makes a rename in folder survive a power cut: the folder's entry is on the disk once this returns.
void syncFolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // some file systems refuse to sync a folder: the file itself is already on the disk
    ::close(fd);
}

mode_t currentUmask() {
    static const mode_t mask = [] {
        const mode_t m = ::umask(0);
        ::umask(m);
        return m;
    }();
    return mask;
}

}  // namespace

TemporaryFile::TemporaryFile(const std::string& finalPath)
    : finalPath_(finalPath), name_(finalPath + ".tmp-XXXXXX") {
    std::vector<char> pattern(name_.begin(), name_.end());
    pattern.push_back('\0');
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        error_ = std::strerror(errno);
        return;
    }
    name_.assign(pattern.data());
    created_ = true;
    pending_.emplace(name_.c_str());
    // mkstemp makes the file private; the result gets the mode any new file would get.
    ::fchmod(fd, 0666 & ~currentUmask());
    file_ = ::fdopen(fd, "wb");
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        ::close(fd);
    }
}

TemporaryFile::~TemporaryFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (created_) ::unlink(name_.c_str());
}

std::string TemporaryFile::commit() {
    const bool written = std::fflush(file_) == 0 && !std::ferror(file_) && ::fsync(::fileno(file_)) == 0;
    const int saved = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) return std::strerror(written ? errno : saved);
    if (::rename(name_.c_str(), finalPath_.c_str()) != 0) return std::strerror(errno);
    created_ = false;
    syncFolderOf(finalPath_);
    return {};
}

void TemporaryFile::removeAll() {
    forEachPendingFile([](const char* name) { ::unlink(name); });
    removePendingFilesElsewhere();
}

void TemporaryFile::removeAllOnInterrupt() {
    currentUmask();  // learnt once, before any thread writes
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action {};
        action.sa_handler = removePendingTemporaries;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

}  // namespace lvx
