// The threads that encode and write the images of extractions, shared by every extraction given the
// pool (LamivexWriterPool), and each extraction's queue of images handed over to them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Image.h"
#include "Status.h"

namespace lvx::output {

// Worker threads that write images for one or more WriterQueues: the threads and the bound on the images
// held are shared, so several documents decoded at once share the cores, and a document decoded alone
// gets every worker. At most `capacity` images are held (waiting or being written) by all queues
// together, and at most `busy` threads (the workers and the queues' own, which take a Turn while they
// decode) work at one time. Written images' buffers come back through WriterQueue::spare() so the next
// image can be decoded into memory that is already mapped. With no workers, each image is written on
// the thread that hands it over.
class WriterPool {
  public:
    // Writes one image; called on a worker.
    using Job = std::function<Status(const Image& image)>;

    WriterPool(unsigned workers, unsigned busy, size_t capacity);
    // Stops the workers. Every queue must be finished first.
    ~WriterPool();
    WriterPool(const WriterPool&) = delete;
    WriterPool& operator=(const WriterPool&) = delete;

    // Drops every image not yet taken by a worker, and every one handed over from now on: their queues
    // are told LAMIVEX_CANCELLED. Images being written are finished.
    void cancel();
    bool cancelled() const;

    // The most images held at one time so far (waiting, being written, or written but not reported).
    size_t peakHeld() const;

    // One of the `busy` turns, held while it lives: a thread decoding or encoding.
    class Turn {
      public:
        explicit Turn(WriterPool& pool);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

      private:
        WriterPool& pool_;
    };

  private:
    friend class WriterQueue;
    struct Entry;
    void work();
    Status run(const Entry& entry);

    size_t capacity_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Entry>> waiting_;  // not yet taken by a worker, from every queue
    std::vector<Image> spares_;
    size_t held_ = 0;
    size_t peak_ = 0;
    bool cancelled_ = false;
    bool stopping_ = false;
    // The turns: a mutex and a condition variable rather than std::counting_semaphore, since under
    // MinGW's libstdc++ 12, which has no futex to build it on, a writer stayed blocked in acquire()
    // with turns free.
    std::mutex turnsMutex_;
    std::condition_variable turnFreed_;
    unsigned freeTurns_;
    std::vector<std::thread> workers_;
};

// One producer's view of a WriterPool: the producer hands over each image with submit() and gets it
// reported back in the order it was handed over, on its own thread, whatever order the workers finish
// in. submit() waits while the pool holds as many images as it may. One thread uses a queue.
class WriterQueue {
  public:
    // Told the result of one entry, on the caller's thread, in order.
    using Done = std::function<void(const Status& status)>;

    explicit WriterQueue(WriterPool& pool) : pool_(pool) {}
    // Finishes the work (see finish()).
    ~WriterQueue();
    WriterQueue(const WriterQueue&) = delete;
    WriterQueue& operator=(const WriterQueue&) = delete;

    // Hands image over to be written by job; done is called once it is written (or failed, or
    // dropped by a cancel), after every earlier entry's.
    void submit(Image image, WriterPool::Job job, Done done);
    // An entry with nothing to write (a decode failure, an empty image): done(ok) is called in turn.
    void post(Done done);
    // A buffer of an image already written (its capacity kept), or an empty image when none is free.
    Image spare();
    // Waits for every entry of this queue and reports what is still unreported.
    void finish();

  private:
    void reportReady(std::unique_lock<std::mutex>& lock);

    WriterPool& pool_;
    std::deque<std::shared_ptr<WriterPool::Entry>> entries_;  // in submission order, until reported
};

}  // namespace lvx::output
