#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "lvx/FolderLock.h"

namespace lvx {

FolderLock::Outcome FolderLock::take(const std::string& folder, std::unique_ptr<FolderLock>& lock) {
    lock.reset();
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Outcome::Unsupported;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return busy ? Outcome::Busy : Outcome::Unsupported;
    }
    lock.reset(new FolderLock(fd));
    return Outcome::Held;
}

FolderLock::~FolderLock() {
    ::close(static_cast<int>(handle_));  // closing the last descriptor releases the flock
}

}  // namespace lvx
