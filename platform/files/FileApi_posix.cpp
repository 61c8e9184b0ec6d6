// POSIX implementation of the file and mapping services.
#include "lvx/FileApi.h"
#include "lvx/Utf8.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

namespace lvx {
namespace {

// Share-mode claims are read locks on four bytes far beyond any real file's end. A holder takes a lock
// for what it does (read, write) and for what it denies others (read, write); an open is refused when a
// claim of another holder conflicts with it. Open-file-description locks conflict across descriptions
// even inside one process, so two opens in the same program see each other too.
constexpr off_t kClaimBase = off_t{0x7FFFFFFF} << 32;
enum Claim : off_t { kHasRead = 0, kHasWrite = 1, kDeniesRead = 2, kDeniesWrite = 3 };

bool HeldByAnother(int fd, Claim claim) {
    struct flock probe {};
    probe.l_type = F_WRLCK;  // any read lock held on the byte conflicts with a write probe
    probe.l_whence = SEEK_SET;
    probe.l_start = kClaimBase + claim;
    probe.l_len = 1;
    if (fcntl(fd, F_OFD_GETLK, &probe) != 0) return true;  // cannot tell: refuse rather than share
    return probe.l_type != F_UNLCK;
}

bool Take(int fd, Claim claim) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kClaimBase + claim;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

constexpr uint32_t kFileMagic = 0x4C564646;     // "LVFF"
constexpr uint32_t kMappingMagic = 0x4C564D4D;  // "LVMM"

struct FileObject {
    uint32_t magic = kFileMagic;
    int fd = -1;
};

struct MappingObject {
    uint32_t magic = kMappingMagic;
    int fd = -1;  // a duplicate: the mapping keeps the file open on its own, as on the original platform
    uint64_t size = 0;
};

FileObject* AsFile(HANDLE h) {
    auto* f = static_cast<FileObject*>(h);
    return (h != nullptr && h != INVALID_HANDLE_VALUE && f->magic == kFileMagic) ? f : nullptr;
}

MappingObject* AsMapping(HANDLE h) {
    auto* m = static_cast<MappingObject*>(h);
    return (h != nullptr && h != INVALID_HANDLE_VALUE && m->magic == kMappingMagic) ? m : nullptr;
}

// A view of the file whose pages the bus-error handler may replace. A read of a page past the file's end
// (the file shrank after it was mapped) or of a page the system cannot read raises SIGBUS; the handler
// maps zeros from that page to the view's end and marks the view lost, so the read goes on and the
// reader learns afterwards (ViewLost) that what it read is not the file. The handler walks this list
// without a lock: nodes are never freed, only reused, and a node's range is cleared before its view
// is unmapped.
struct GuardedView {
    std::atomic<uintptr_t> begin{0};  // 0: free
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> lost{false};
    GuardedView* next = nullptr;  // set before the node is published, never changed after
};
std::atomic<GuardedView*> guardedViews{nullptr};
uintptr_t pageSize = 4096;
struct sigaction previousBusAction {};

// Takes the default action for signal from now on.
void DefaultAction(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
}

// Another handler's turn for a SIGBUS that is not a document's: the one installed before ours, or the
// default action (a fault repeats on return and ends the process as it would have without us). A
// handler that hands the signal on to its own predecessor, which may be ours (Python's faulthandler
// raises it again), leaves it pending when it returns: that takes the default action too, rather than
// going round.
void ChainBusError(int signal, siginfo_t* info, void* context) {
    const struct sigaction previous = previousBusAction;
    if ((previous.sa_flags & SA_SIGINFO) != 0)
        previous.sa_sigaction(signal, info, context);
    else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN)
        previous.sa_handler(signal);
    else {
        DefaultAction(signal);
        if (info->si_code <= 0) raise(signal);  // sent, not a fault that repeats: send it again
        return;
    }
    sigset_t pending;
    if (sigpending(&pending) == 0 && sigismember(&pending, signal) == 1) DefaultAction(signal);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    const auto at = reinterpret_cast<uintptr_t>(info->si_addr);
    if (info->si_code > 0)  // a fault, not a signal sent by a program
        for (GuardedView* v = guardedViews.load(std::memory_order_acquire); v != nullptr; v = v->next) {
            const uintptr_t begin = v->begin.load(std::memory_order_acquire);
            const uintptr_t end = v->end.load(std::memory_order_acquire);
            if (begin == 0 || at < begin || at >= end) continue;
            const uintptr_t from = at & ~(pageSize - 1);
            const uintptr_t to = (end + pageSize - 1) & ~(pageSize - 1);
            if (mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
                v->lost.store(true, std::memory_order_release);
                errno = savedErrno;
                return;
            }
        }
    errno = savedErrno;
    ChainBusError(signal, info, context);
}

// Makes OnBusError the process's handler, keeping the one it replaces for faults of other memory. Asked
// at every mapping: a program (or Python's faulthandler) may have put its own in place since.
void InstallBusHandler() {
    struct sigaction current {};
    if (sigaction(SIGBUS, nullptr, &current) != 0) return;
    if ((current.sa_flags & SA_SIGINFO) != 0 && current.sa_sigaction == OnBusError) return;
    struct sigaction mine {};
    mine.sa_sigaction = OnBusError;
    mine.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&mine.sa_mask);
    pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    previousBusAction = current;
    sigaction(SIGBUS, &mine, nullptr);
}

// A node for a view over [begin, end): a free one, or a new one put at the head of the list. Called
// under viewsLock.
GuardedView* Guard(uintptr_t begin, uintptr_t end) {
    GuardedView* v = guardedViews.load(std::memory_order_acquire);
    while (v != nullptr && v->begin.load(std::memory_order_relaxed) != 0)
        v = v->next;
    const bool fresh = v == nullptr;
    if (fresh) {
        v = new GuardedView;
        v->next = guardedViews.load(std::memory_order_relaxed);
    }
    v->lost.store(false, std::memory_order_relaxed);
    v->end.store(end, std::memory_order_relaxed);
    v->begin.store(begin, std::memory_order_release);
    if (fresh) guardedViews.store(v, std::memory_order_release);
    return v;
}

// Views that are not plain mappings of the file (guard-page copies) remember what to release; plain
// mappings their guard.
struct ViewRegion {
    void* base;
    size_t length;
    GuardedView* guard = nullptr;
};
std::mutex viewsLock;
std::map<const void*, ViewRegion> views;

// Records a view; when even that memory cannot be had, the view is released and the mapping fails.
const void* Remember(const void* view, ViewRegion region, bool guarded) {
    try {
        std::lock_guard<std::mutex> guard(viewsLock);
        if (guarded) {
            InstallBusHandler();
            const auto begin = reinterpret_cast<uintptr_t>(region.base);
            region.guard = Guard(begin, begin + region.length);
        }
        views[view] = region;
        return view;
    } catch (...) {
        if (region.guard != nullptr) region.guard->begin.store(0, std::memory_order_release);
        munmap(region.base, region.length);
        return nullptr;
    }
}

[[maybe_unused]] const void* MapPlain(int fd, uint64_t size) {
    void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    return Remember(p, ViewRegion{p, static_cast<size_t>(size)}, true);
}

[[maybe_unused]] const void* MapBeforeGuardPage(int fd, uint64_t size) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (size + page - 1) / page * page;
    const size_t length = dataPages + page;
    void* base = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    auto* view = static_cast<unsigned char*>(base) + (dataPages - size);
    uint64_t done = 0;
    while (done < size) {
        ssize_t n = pread(fd, view + done, size - done, static_cast<off_t>(done));
        if (n <= 0) {
            munmap(base, length);
            return nullptr;
        }
        done += static_cast<uint64_t>(n);
    }
    mprotect(base, dataPages, PROT_READ);
    mprotect(static_cast<unsigned char*>(base) + dataPages, page, PROT_NONE);
    return Remember(view, ViewRegion{base, length}, false);
}

}  // namespace

HANDLE CreateFileA(const char* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                   DWORD /*attributes*/, HANDLE templateFile) {
    if (path == nullptr || security != nullptr || templateFile != nullptr) return INVALID_HANDLE_VALUE;
    const bool reads = (access & GENERIC_READ) != 0;
    const bool writes = (access & GENERIC_WRITE) != 0;
    if (!reads && !writes) return INVALID_HANDLE_VALUE;

    // Claims are read locks, which need a readable descriptor, so writers open read-write.
    int flags = (writes ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    if (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
        if (!writes) return INVALID_HANDLE_VALUE;
        flags |= O_CREAT;
    } else if (disposition != OPEN_EXISTING) {
        return INVALID_HANDLE_VALUE;
    }
    const int fd = open(path, flags, 0666);
    if (fd < 0) return INVALID_HANDLE_VALUE;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }

    const bool conflict = (reads && HeldByAnother(fd, kDeniesRead)) ||
                          (writes && HeldByAnother(fd, kDeniesWrite)) ||
                          (!(shareMode & FILE_SHARE_READ) && HeldByAnother(fd, kHasRead)) ||
                          (!(shareMode & FILE_SHARE_WRITE) && HeldByAnother(fd, kHasWrite));
    const bool claimed = !conflict && (!reads || Take(fd, kHasRead)) && (!writes || Take(fd, kHasWrite)) &&
                         ((shareMode & FILE_SHARE_READ) || Take(fd, kDeniesRead)) &&
                         ((shareMode & FILE_SHARE_WRITE) || Take(fd, kDeniesWrite));
    // Truncate only once the claims hold, so a refused open never damages a file another holder uses.
    if (!claimed || (disposition == CREATE_ALWAYS && ftruncate(fd, 0) != 0)) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new (std::nothrow) FileObject;
    if (file == nullptr) {
        close(fd);
        return INVALID_HANDLE_VALUE;
    }
    file->fd = fd;
    return file;
}

HANDLE CreateFileUtf8(const char* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                      DWORD attributes, HANDLE templateFile) {
    return CreateFileA(path, access, shareMode, security, disposition, attributes, templateFile);
}

HANDLE CreateFileWide(const wchar_t* path, DWORD access, DWORD shareMode, void* security, DWORD disposition,
                      DWORD attributes, HANDLE templateFile) {
    if (path == nullptr) return INVALID_HANDLE_VALUE;
    std::string utf8;
    for (; *path != 0; ++path) {
        const auto c = static_cast<char32_t>(*path);
        if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return INVALID_HANDLE_VALUE;
        AppendUtf8(utf8, c);
    }
    return CreateFileA(utf8.c_str(), access, shareMode, security, disposition, attributes, templateFile);
}

HANDLE CreateFileMappingA(HANDLE fileHandle, void* security, DWORD protect, DWORD maxSizeHigh,
                          DWORD maxSizeLow, const char* name) {
    FileObject* file = AsFile(fileHandle);
    if (file == nullptr || security != nullptr || protect != PAGE_READONLY || maxSizeHigh != 0 ||
        maxSizeLow != 0 || name != nullptr)
        return nullptr;
    struct stat st {};
    if (fstat(file->fd, &st) != 0 || st.st_size <= 0) return nullptr;  // an empty file cannot be mapped
    auto* mapping = new (std::nothrow) MappingObject;
    if (mapping == nullptr) return nullptr;
    mapping->fd = fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
    if (mapping->fd < 0) {
        delete mapping;
        return nullptr;
    }
    mapping->size = static_cast<uint64_t>(st.st_size);
    return mapping;
}

const void* MapViewOfFile(HANDLE mappingHandle, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                          uint64_t length) {
    MappingObject* mapping = AsMapping(mappingHandle);
    if (mapping == nullptr || access != FILE_MAP_READ || offsetHigh != 0 || offsetLow != 0 || length != 0)
        return nullptr;
    if (mapping->size > SIZE_MAX / 2) return nullptr;
#if defined(LVX_GUARD_PAGE)
    return MapBeforeGuardPage(mapping->fd, mapping->size);
#else
    return MapPlain(mapping->fd, mapping->size);
#endif
}

BOOL UnmapViewOfFile(const void* view) {
    ViewRegion region{};
    {
        std::lock_guard<std::mutex> guard(viewsLock);
        auto it = views.find(view);
        if (it == views.end()) return 0;
        region = it->second;
        views.erase(it);
        if (region.guard != nullptr) region.guard->begin.store(0, std::memory_order_release);
    }
    return munmap(region.base, region.length) == 0;
}

BOOL ViewLost(const void* view) {
    std::lock_guard<std::mutex> guard(viewsLock);
    auto it = views.find(view);
    return it != views.end() && it->second.guard != nullptr &&
           it->second.guard->lost.load(std::memory_order_acquire);
}

DWORD GetFileSize(HANDLE fileHandle, DWORD* sizeHigh) {
    FileObject* file = AsFile(fileHandle);
    struct stat st {};
    if (file == nullptr || fstat(file->fd, &st) != 0) return INVALID_FILE_SIZE;
    const auto size = static_cast<uint64_t>(st.st_size);
    if (sizeHigh != nullptr) *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size);
}

BOOL CloseHandle(HANDLE handle) {
    if (FileObject* file = AsFile(handle)) {
        file->magic = 0;
        const int rc = close(file->fd);
        delete file;
        return rc == 0;
    }
    if (MappingObject* mapping = AsMapping(handle)) {
        mapping->magic = 0;
        const int rc = close(mapping->fd);
        delete mapping;
        return rc == 0;
    }
    return 0;
}

}  // namespace lvx
