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
    const bool written = std::fflush(file_) == 0 && !std::ferror(file_);
    const int saved = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) return std::strerror(written ? errno : saved);
    if (::rename(name_.c_str(), finalPath_.c_str()) != 0) return std::strerror(errno);
    created_ = false;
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
