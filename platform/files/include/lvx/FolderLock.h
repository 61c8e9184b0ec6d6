// One writer at a time in a folder: a lock held through a file in it (".lamivex-lock"), taken by a
// writer before it touches anything there and given up when it is done. The system holds the lock, not
// the file's existence: it ends with the process that held it, however that process ended (kill -9, a
// crash, a power cut), so a lock of a dead process never blocks the next writer. The file is removed
// when the lock is given up; one left by a process that died is taken over by the next writer. Two
// locks of one process on one folder exclude each other too (two threads, two extractions).
// The part that differs between targets is in FolderLock_<target>.cpp.
#pragma once

#include <string>

namespace lvx {

class FolderLock {
  public:
    // The name of the lock's file in the folder.
    static constexpr const char* kFileName = ".lamivex-lock";

    enum class State {
        Held,      // this object holds the lock
        Busy,      // another writer holds it
        Unlocked,  // the lock's file cannot be created (a read-only folder): nothing to guard
    };

    // Tries once to take the lock of folder (UTF-8, existing); never waits.
    explicit FolderLock(const std::string& folder);
    // Gives the lock up (removing its file) when held.
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State state() const { return state_; }

  private:
    std::string path_;
    State state_ = State::Unlocked;
    void* handle_ = nullptr;  // a file descriptor (as intptr_t + 1) or a HANDLE
};

}  // namespace lvx
