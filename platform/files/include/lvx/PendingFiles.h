// The temporary files being written at this moment, so that a signal or console handler can remove
// them when the program is interrupted: a name is registered from the file's creation until it is
// renamed over its final name or removed.
#pragma once

#include <atomic>

namespace lvx {

// Registers name (which must outlive the object) while the object lives. Registration is lock-free;
// with more writers than slots (64) a name goes unregistered and is only removed on the usual path.
class PendingFile {
  public:
    explicit PendingFile(const char* name);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

  private:
    std::atomic<const char*>* slot_ = nullptr;
};

// Calls remove with every registered name. Only loads atomics, so a signal handler may call it.
void forEachPendingFile(void (*remove)(const char* name));

// A module that links this code into itself (a shared library writing files) has a registry of its
// own; a program using it names here the module's function that removes that registry's files, and
// TemporaryFile::removeAll then calls it too. At most four; each is called from a signal handler, so it
// must be safe there.
void AlsoRemovePendingFilesWith(void (*removeAll)());
// Calls every function named by AlsoRemovePendingFilesWith. Safe in a signal handler.
void removePendingFilesElsewhere();

}  // namespace lvx
