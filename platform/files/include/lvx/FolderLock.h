// One writer at a time in a folder, across processes: a claim on a folder fails while another holder
// has it, and ends with its object or with its process, however that ends (a crash or kill -9 leaves
// no stale claim). On Linux an exclusive flock of the folder itself (nothing is created in it); on
// Windows a hidden file .lamivex-writing in it, opened without sharing and deleted when closed.
// Holders that do not use this class are not held back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace lvx {

class FolderLock {
  public:
    enum class Outcome {
        Held,         // the folder is claimed
        Busy,         // another holder has it
        Unsupported,  // the file system cannot say (some network shares): nothing is claimed
    };
    // Claims the folder, which must exist; lock() is null unless the outcome is Held.
    static Outcome take(const std::string& folder, std::unique_ptr<FolderLock>& lock);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

  private:
    explicit FolderLock(intptr_t handle) : handle_(handle) {}
    intptr_t handle_;
};

}  // namespace lvx
