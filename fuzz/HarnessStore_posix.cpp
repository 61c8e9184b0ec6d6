// The input lives in a memory file, opened again by path for every run: no disk traffic.
#include <sys/mman.h>
#include <unistd.h>

#include "HarnessStore.h"

const std::string& MemoryFilePath() {
    static const std::string path = [] {
        const int fd = memfd_create("lamivex-fuzz", MFD_CLOEXEC);
        return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

bool Store(const uint8_t* data, size_t size) {
    const std::string& path = MemoryFilePath();
    if (path.empty()) return false;
    const int fd = std::stoi(path.substr(path.rfind('/') + 1));
    if (ftruncate(fd, 0) != 0) return false;
    for (size_t done = 0; done < size;) {
        const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
