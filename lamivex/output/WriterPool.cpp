#include "WriterPool.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

namespace lvx::output {

struct WriterPool::Entry {
    Image image;
    Job job;
    WriterQueue::Done done;
    bool finished = false;
    Status status;
};

WriterPool::WriterPool(unsigned workers, unsigned busy, size_t capacity)
    : capacity_(std::max<size_t>(capacity, 1)), freeTurns_(std::max(busy, 1u)) {
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
}

WriterPool::~WriterPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (auto& worker : workers_)
        worker.join();
}

WriterPool::Turn::Turn(WriterPool& pool) : pool_(pool) {
    std::unique_lock lock(pool_.turnsMutex_);
    pool_.turnFreed_.wait(lock, [this] { return pool_.freeTurns_ > 0; });
    --pool_.freeTurns_;
}

WriterPool::Turn::~Turn() {
    {
        std::lock_guard lock(pool_.turnsMutex_);
        ++pool_.freeTurns_;
    }
    pool_.turnFreed_.notify_one();
}

void WriterPool::cancel() {
    std::deque<std::shared_ptr<Entry>> dropped;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        dropped.swap(waiting_);
        for (const auto& entry : dropped) {
            entry->finished = true;
            entry->status = Status::failure(LAMIVEX_CANCELLED, "cancelled");
            --held_;
        }
        changed_.notify_all();
    }
    // The images are released here, without the lock.
    for (const auto& entry : dropped)
        entry->image = Image{};
}

bool WriterPool::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

size_t WriterPool::peakHeld() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

Status WriterPool::run(const Entry& entry) {
    try {
        const Turn turn(*this);
        return entry.job(entry.image);
    } catch (const std::bad_alloc&) {
        return Status::failure(LAMIVEX_NO_MEMORY, "not enough memory to write the image");
    } catch (const std::exception& e) {
        return Status::failure(LAMIVEX_WRITE_FAILED, e.what());
    } catch (...) {
        return Status::failure(LAMIVEX_WRITE_FAILED, "unexpected failure");
    }
}

void WriterPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        const auto entry = std::move(waiting_.front());
        waiting_.pop_front();
        lock.unlock();
        Status status = run(*entry);
        Image done = std::move(entry->image);
        lock.lock();
        entry->status = std::move(status);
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

WriterQueue::~WriterQueue() {
    finish();
}

void WriterQueue::submit(Image image, WriterPool::Job job, Done done) {
    auto entry = std::make_shared<WriterPool::Entry>();
    entry->job = std::move(job);
    entry->done = std::move(done);
    std::unique_lock lock(pool_.mutex_);
    for (;;) {
        reportReady(lock);
        if (pool_.cancelled_ || pool_.held_ < pool_.capacity_) break;
        pool_.changed_.wait(lock);
    }
    if (pool_.cancelled_) {
        entry->finished = true;
        entry->status = Status::failure(LAMIVEX_CANCELLED, "cancelled");
        entries_.push_back(std::move(entry));
        reportReady(lock);
        return;  // image is released on return, after the lock
    }
    if (pool_.workers_.empty()) {
        // No workers: written here, in turn.
        lock.unlock();
        entry->image = std::move(image);
        entry->status = pool_.run(*entry);
        entry->finished = true;
        entry->image.pixels.clear();
        lock.lock();
        if (pool_.spares_.empty()) pool_.spares_.push_back(std::move(entry->image));
        entries_.push_back(std::move(entry));
        reportReady(lock);
        return;
    }
    entry->image = std::move(image);
    ++pool_.held_;
    pool_.peak_ = std::max(pool_.peak_, pool_.held_);
    entries_.push_back(entry);
    pool_.waiting_.push_back(std::move(entry));
    pool_.changed_.notify_all();
}

void WriterQueue::post(Done done) {
    auto entry = std::make_shared<WriterPool::Entry>();
    entry->done = std::move(done);
    entry->finished = true;
    std::unique_lock lock(pool_.mutex_);
    entries_.push_back(std::move(entry));
    reportReady(lock);
}

Image WriterQueue::spare() {
    std::lock_guard lock(pool_.mutex_);
    if (pool_.spares_.empty()) return {};
    Image image = std::move(pool_.spares_.back());
    pool_.spares_.pop_back();
    return image;
}

void WriterQueue::finish() {
    std::unique_lock lock(pool_.mutex_);
    for (;;) {
        reportReady(lock);
        if (entries_.empty()) break;
        pool_.changed_.wait(lock);
    }
}

void WriterQueue::reportReady(std::unique_lock<std::mutex>& lock) {
    while (!entries_.empty() && entries_.front()->finished) {
        const auto entry = std::move(entries_.front());
        entries_.pop_front();
        lock.unlock();
        if (entry->done) entry->done(entry->status);
        lock.lock();
    }
}

}  // namespace lvx::output
