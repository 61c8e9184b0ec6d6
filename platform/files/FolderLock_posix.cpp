#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "lvx/FolderLock.h"

namespace lvx {

// flock, not fcntl's record locks: those belong to the process (a second lock of the same process
// would be granted, and closing any descriptor of the file would drop them), flock's to the open file.
FolderLock::FolderLock(const std::string& folder) : path_(folder + "/" + kFileName) {
    // The holder removes the file before giving the lock up, so a file locked here may have been
    // removed meanwhile; the lock counts only on the file still under the name.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;  // Unlocked: the writes will say what is wrong with the folder
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const bool busy = errno == EWOULDBLOCK;
            ::close(fd);
            if (busy) state_ = State::Busy;
            return;
        }
        struct stat opened {
        }, named{};
        if (::fstat(fd, &opened) == 0 && ::stat(path_.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd) + 1);
            state_ = State::Held;
            return;
        }
        ::close(fd);
    }
}

FolderLock::~FolderLock() {
    if (state_ != State::Held) return;
    ::unlink(path_.c_str());
    ::close(static_cast<int>(reinterpret_cast<intptr_t>(handle_) - 1));
}

}  // namespace lvx
