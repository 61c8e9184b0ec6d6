#include "lvx/PendingFiles.h"

#include <cstddef>

namespace lvx {

namespace {
static_assert(std::atomic<const char*>::is_always_lock_free, "read from a signal handler");
constexpr size_t kSlots = 64;
std::atomic<const char*> slots[kSlots];
std::atomic<void (*)()> removers[4];
}  // namespace

PendingFile::PendingFile(const char* name) {
    for (auto& slot : slots) {
        const char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, name)) {
            slot_ = &slot;
            return;
        }
    }
}

PendingFile::~PendingFile() {
    if (slot_) slot_->store(nullptr);
}

void forEachPendingFile(void (*remove)(const char* name)) {
    for (auto& slot : slots) {
        if (const char* name = slot.load()) remove(name);
    }
}

void AlsoRemovePendingFilesWith(void (*removeAll)()) {
    for (auto& remover : removers) {
        void (*expected)() = nullptr;
        if (remover.compare_exchange_strong(expected, removeAll) || expected == removeAll) return;
    }
}

void removePendingFilesElsewhere() {
    for (auto& remover : removers) {
        if (void (*removeAll)() = remover.load()) removeAll();
    }
}

}  // namespace lvx
