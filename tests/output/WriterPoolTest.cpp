#include "WriterPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace lvx::output {
namespace {

// The pool with one writer for every image of a test, and a queue that names each image by a path and
// reports "" or the failure's words: the shape the tests below were written in.
using Writer = std::function<std::string(const std::string& path, const Image& image)>;

class TestPool {
  public:
    TestPool(Writer writer, unsigned workers, size_t capacity)
        : writer_(std::move(writer)), pool_(workers, workers, capacity) {}
    void cancel() { pool_.cancel(); }
    size_t peakHeld() const { return pool_.peakHeld(); }

  private:
    friend class TestQueue;
    Writer writer_;
    WriterPool pool_;
};

class TestQueue {
  public:
    explicit TestQueue(TestPool& pool) : pool_(pool), queue_(pool.pool_) {}
    void submit(const std::string& path, Image image, std::function<void(const std::string&)> done) {
        queue_.submit(
            std::move(image),
            [writer = pool_.writer_, path](const Image& written) {
                const std::string error = writer(path, written);
                return error.empty() ? Status{} : Status::failure(LAMIVEX_WRITE_FAILED, error);
            },
            words(std::move(done)));
    }
    void post(std::function<void(const std::string&)> done) { queue_.post(words(std::move(done))); }
    Image spare() { return queue_.spare(); }
    void finish() { queue_.finish(); }

  private:
    static WriterQueue::Done words(std::function<void(const std::string&)> done) {
        if (!done) return nullptr;
        return [done](const Status& status) { done(status.ok() ? "" : status.message); };
    }
    TestPool& pool_;
    WriterQueue queue_;
};

Image imageOf(int32_t width, int32_t height) {
    Image image;
    image.rect = {0, 0, width, height};
    image.pixels.assign(static_cast<size_t>(width) * height * 4, 7);
    return image;
}

// A gate the writers wait at until the test opens it.
class Gate {
  public:
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

TEST(WriterQueue, ReportsInSubmissionOrderOnTheCallersThread) {
    // The first images take longest, so the workers finish them last.
    const auto writer = [](const std::string& path, const Image&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40 - 5 * std::stoi(path)));
        return std::string();
    };
    std::vector<int> order;
    const auto caller = std::this_thread::get_id();
    bool otherThread = false;
    {
        TestPool pool(writer, 3, 4);
        TestQueue queue(pool);
        for (int i = 0; i < 8; ++i) {
            const auto done = [&, i](const std::string& error) {
                EXPECT_EQ(error, "");
                order.push_back(i);
                otherThread |= std::this_thread::get_id() != caller;
            };
            if (i % 3 == 2)
                queue.post(done);  // nothing to write, e.g. a decode failure: reported in turn all the same
            else
                queue.submit(std::to_string(i), imageOf(2, 2), done);
        }
        queue.finish();
        EXPECT_EQ(order.size(), 8u);
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(otherThread);
}

TEST(WriterQueue, HoldsAtMostItsCapacityAndSubmitWaits) {
    Gate gate;
    std::atomic<int> writing{0}, mostWriting{0};
    const auto writer = [&](const std::string&, const Image&) {
        const int now = ++writing;
        for (int seen = mostWriting; now > seen && !mostWriting.compare_exchange_weak(seen, now);) {
        }
        gate.wait();
        --writing;
        return std::string();
    };
    TestPool pool(writer, 2, 3);
    TestQueue queue(pool);
    int reported = 0;
    const auto done = [&](const std::string&) { ++reported; };
    for (int i = 0; i < 3; ++i)
        queue.submit("x", imageOf(4, 4), done);
    // A fourth image must wait until one of the three held is written.
    auto fourth = std::async(std::launch::async, [&] { queue.submit("x", imageOf(4, 4), done); });
    EXPECT_EQ(fourth.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    gate.open();
    fourth.get();
    for (int i = 0; i < 6; ++i)
        queue.submit("x", imageOf(4, 4), done);
    queue.finish();
    EXPECT_EQ(reported, 10);
    EXPECT_EQ(pool.peakHeld(), 3u);
    EXPECT_EQ(mostWriting.load(), 2);  // one image per worker
}

TEST(WriterQueue, AFailedWriteIsReportedAndTheOthersAreStillWritten) {
    std::mutex mutex;
    std::set<std::string> written;
    const auto writer = [&](const std::string& path, const Image&) {
        if (path == "b") return std::string("disk full");
        std::lock_guard lock(mutex);
        written.insert(path);
        return std::string();
    };
    std::vector<std::string> reports;
    TestPool pool(writer, 2, 2);
    TestQueue queue(pool);
    for (const char* path : {"a", "b", "c", "d"})
        queue.submit(path, imageOf(1, 1), [&, path](const std::string& error) {
            reports.push_back(std::string(path) + ":" + error);
        });
    queue.finish();
    EXPECT_EQ(reports, (std::vector<std::string>{"a:", "b:disk full", "c:", "d:"}));
    EXPECT_EQ(written, (std::set<std::string>{"a", "c", "d"}));
}

TEST(WriterQueue, AThrowingWriterBecomesAFailure) {
    TestPool pool([](const std::string&, const Image&) -> std::string { throw std::bad_alloc(); }, 1, 1);
    TestQueue queue(pool);
    std::string error;
    queue.submit("a", imageOf(1, 1), [&](const std::string& e) { error = e; });
    queue.finish();
    EXPECT_NE(error, "");
}

TEST(WriterQueue, WrittenBuffersComeBackForReuse) {
    TestPool pool([](const std::string&, const Image&) { return std::string(); }, 1, 2);
    TestQueue queue(pool);
    EXPECT_EQ(queue.spare().pixels.capacity(), 0u);  // nothing written yet
    queue.submit("a", imageOf(100, 10), nullptr);
    queue.finish();
    const Image spare = queue.spare();
    EXPECT_TRUE(spare.pixels.empty());
    EXPECT_GE(spare.pixels.capacity(), 4000u);
}

TEST(WriterQueue, QueuesSharingAPoolReportTheirOwnEntriesInOrderWithinOneBound) {
    std::atomic<int> writing{0}, mostWriting{0};
    const auto writer = [&](const std::string& path, const Image&) {
        const int now = ++writing;
        for (int seen = mostWriting; now > seen && !mostWriting.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(path.back() == '0' ? 15 : 1));
        --writing;
        return std::string();
    };
    TestPool pool(writer, 2, 3);
    constexpr int kProducers = 3, kImages = 12;
    std::vector<std::vector<std::string>> reported(kProducers);
    std::vector<bool> otherThread(kProducers, false);
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            const auto self = std::this_thread::get_id();
            TestQueue queue(pool);
            for (int i = 0; i < kImages; ++i) {
                const std::string path = std::to_string(p) + "-" + std::to_string(i % 4);
                queue.submit(path, imageOf(2, 2), [&, p, path, self](const std::string& error) {
                    EXPECT_EQ(error, "");
                    reported[p].push_back(path);
                    if (std::this_thread::get_id() != self) otherThread[p] = true;
                });
            }
            queue.finish();
        });
    }
    for (auto& producer : producers)
        producer.join();
    for (int p = 0; p < kProducers; ++p) {
        std::vector<std::string> expected;
        for (int i = 0; i < kImages; ++i)
            expected.push_back(std::to_string(p) + "-" + std::to_string(i % 4));
        EXPECT_EQ(reported[p], expected);
        EXPECT_FALSE(otherThread[p]);
    }
    EXPECT_LE(pool.peakHeld(), 3u);  // the bound holds for the queues together
    EXPECT_EQ(mostWriting.load(), 2);
}

TEST(WriterPool, CancelDropsWhatNoWorkerHasTakenAndFinishesWhatIsBeingWritten) {
    Gate gate;
    std::atomic<int> started{0};
    std::mutex mutex;
    std::set<std::string> written;
    const auto writer = [&](const std::string& path, const Image&) {
        ++started;
        gate.wait();
        std::lock_guard lock(mutex);
        written.insert(path);
        return std::string();
    };
    TestPool pool(writer, 1, 3);
    TestQueue queue(pool);
    std::vector<std::string> reports;
    const auto report = [&](const char* path) {
        return [&, path](const std::string& error) { reports.push_back(std::string(path) + ":" + error); };
    };
    queue.submit("a", imageOf(2, 2), report("a"));
    queue.submit("b", imageOf(2, 2), report("b"));
    queue.submit("c", imageOf(2, 2), report("c"));
    while (started == 0)
        std::this_thread::yield();  // "a" is being written, "b" and "c" wait
    pool.cancel();
    queue.submit("d", imageOf(2, 2), report("d"));  // after the cancel: not even queued
    gate.open();
    queue.finish();
    EXPECT_EQ(reports, (std::vector<std::string>{"a:", "b:cancelled", "c:cancelled", "d:cancelled"}));
    EXPECT_EQ(written, (std::set<std::string>{"a"}));
}

// At most `busy` threads work at once: the workers while they write, and a producer holding a turn
// while it decodes.
TEST(WriterPool, TurnsBoundTheThreadsAtWorkWritersAndDecodersTogether) {
    std::atomic<int> working{0}, mostWorking{0};
    const auto work = [&] {
        const int now = ++working;
        for (int seen = mostWorking; now > seen && !mostWorking.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        --working;
    };
    WriterPool pool(4, 2, 8);
    {
        WriterQueue queue(pool);
        for (int i = 0; i < 12; ++i) {
            {
                const WriterPool::Turn decoding(pool);
                work();
            }
            queue.submit(
                imageOf(1, 1),
                [&](const Image&) {
                    work();
                    return Status{};
                },
                nullptr);
        }
        queue.finish();
    }
    EXPECT_EQ(mostWorking.load(), 2);
}

TEST(WriterPool, WithoutWorkersEachImageIsWrittenWhenHandedOver) {
    WriterPool pool(0, 1, 1);
    WriterQueue queue(pool);
    const auto caller = std::this_thread::get_id();
    std::vector<int> order;
    for (int i = 0; i < 3; ++i) {
        queue.submit(
            imageOf(2, 2),
            [&, i](const Image&) {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                order.push_back(i);
                return i == 1 ? Status::failure(LAMIVEX_WRITE_FAILED, "full") : Status{};
            },
            [&, i](const Status& status) {
                order.push_back(10 + i);
                EXPECT_EQ(status.code, i == 1 ? LAMIVEX_WRITE_FAILED : 0);
            });
        EXPECT_EQ(order.size(),
                  static_cast<size_t>(2 * (i + 1)));  // written and reported before submit returns
    }
    EXPECT_EQ(order, (std::vector<int>{0, 10, 1, 11, 2, 12}));
    EXPECT_GE(queue.spare().pixels.capacity(), 16u);  // the buffer comes back for the next decode
}

}  // namespace
}  // namespace lvx::output
