#include "EncodeQueue.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace lvx::host {

struct EncodeQueue::Entry {
    std::string path;
    Image image;
    Done done;
    bool finished = false;
    std::string error;
};

EncodeQueue::EncodeQueue(Writer writer, unsigned workers, size_t capacity)
    : writer_(std::move(writer)), capacity_(std::max<size_t>(capacity, 1)) {
    workers = std::max(workers, 1u);
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
}

EncodeQueue::~EncodeQueue() {
    finish();
}

unsigned EncodeQueue::defaultWorkers() {
    return std::max(std::thread::hardware_concurrency(), 1u);
}

void EncodeQueue::submit(std::string path, Image image, Done done) {
    auto entry = std::make_shared<Entry>();
    entry->path = std::move(path);
    entry->image = std::move(image);
    entry->done = std::move(done);
    std::unique_lock lock(mutex_);
    for (;;) {
        reportReady(lock);
        if (held_ < capacity_) break;
        changed_.wait(lock);
    }
    ++held_;
    peak_ = std::max(peak_, held_);
    entries_.push_back(entry);
    waiting_.push_back(std::move(entry));
    changed_.notify_all();
}

void EncodeQueue::post(Done done) {
    auto entry = std::make_shared<Entry>();
    entry->done = std::move(done);
    entry->finished = true;
    std::unique_lock lock(mutex_);
    entries_.push_back(std::move(entry));
    reportReady(lock);
}

Image EncodeQueue::spare() {
    std::lock_guard lock(mutex_);
    if (spares_.empty()) return {};
    Image image = std::move(spares_.back());
    spares_.pop_back();
    return image;
}

void EncodeQueue::finish() {
    std::unique_lock lock(mutex_);
    for (;;) {
        reportReady(lock);
        if (entries_.empty()) break;
        changed_.wait(lock);
    }
    if (stopping_) return;
    stopping_ = true;
    changed_.notify_all();
    lock.unlock();
    for (auto& worker : workers_)
        worker.join();
}

size_t EncodeQueue::peakHeld() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

void EncodeQueue::reportReady(std::unique_lock<std::mutex>& lock) {
    while (!entries_.empty() && entries_.front()->finished) {
        const auto entry = std::move(entries_.front());
        entries_.pop_front();
        lock.unlock();
        if (entry->done) entry->done(entry->error);
        lock.lock();
    }
}

void EncodeQueue::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        const auto entry = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        std::string error;
        try {
            error = writer_(entry->path, entry->image);
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = "unexpected failure";
        }
        Image done = std::move(entry->image);
        lock.lock();
        entry->error = std::move(error);
        entry->finished = true;
        --held_;
        // Keep the buffer for the next decode while the images held plus the spares stay in bounds.
        const bool kept = held_ + spares_.size() < capacity_;
        if (kept) {
            done.pixels.clear();
            spares_.push_back(std::move(done));
        }
        changed_.notify_all();
        if (!kept) {
            // Release the surplus buffer without holding the lock.
            lock.unlock();
            done = Image{};
            lock.lock();
        }
    }
}

}  // namespace lvx::host
