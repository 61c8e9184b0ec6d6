#include "EncodeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace lvx::host {
namespace {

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

TEST(EncodeQueue, ReportsInSubmissionOrderOnTheCallersThread) {
    // The first images take longest, so the workers finish them last.
    const auto writer = [](const std::string& path, const Image&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40 - 5 * std::stoi(path)));
        return std::string();
    };
    std::vector<int> order;
    const auto caller = std::this_thread::get_id();
    bool otherThread = false;
    {
        EncodeQueue queue(writer, 3, 4);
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

TEST(EncodeQueue, HoldsAtMostItsCapacityAndSubmitWaits) {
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
    EncodeQueue queue(writer, 2, 3);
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
    EXPECT_EQ(queue.peakHeld(), 3u);
    EXPECT_EQ(mostWriting.load(), 2);  // one image per worker
}

TEST(EncodeQueue, AFailedWriteIsReportedAndTheOthersAreStillWritten) {
    std::mutex mutex;
    std::set<std::string> written;
    const auto writer = [&](const std::string& path, const Image&) {
        if (path == "b") return std::string("disk full");
        std::lock_guard lock(mutex);
        written.insert(path);
        return std::string();
    };
    std::vector<std::string> reports;
    EncodeQueue queue(writer, 2, 2);
    for (const char* path : {"a", "b", "c", "d"})
        queue.submit(path, imageOf(1, 1), [&, path](const std::string& error) {
            reports.push_back(std::string(path) + ":" + error);
        });
    queue.finish();
    EXPECT_EQ(reports, (std::vector<std::string>{"a:", "b:disk full", "c:", "d:"}));
    EXPECT_EQ(written, (std::set<std::string>{"a", "c", "d"}));
}

TEST(EncodeQueue, AThrowingWriterBecomesAFailure) {
    EncodeQueue queue([](const std::string&, const Image&) -> std::string { throw std::bad_alloc(); }, 1, 1);
    std::string error;
    queue.submit("a", imageOf(1, 1), [&](const std::string& e) { error = e; });
    queue.finish();
    EXPECT_NE(error, "");
}

TEST(EncodeQueue, WrittenBuffersComeBackForReuse) {
    EncodeQueue queue([](const std::string&, const Image&) { return std::string(); }, 1, 2);
    EXPECT_EQ(queue.spare().pixels.capacity(), 0u);  // nothing written yet
    queue.submit("a", imageOf(100, 10), nullptr);
    queue.finish();
    const Image spare = queue.spare();
    EXPECT_TRUE(spare.pixels.empty());
    EXPECT_GE(spare.pixels.capacity(), 4000u);
}

}  // namespace
}  // namespace lvx::host
