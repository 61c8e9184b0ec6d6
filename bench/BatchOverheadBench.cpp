// What extract's batch machinery costs per document: a folder of tiny documents (16 x 16 pixels, one
// layer, so the work itself is small) extracted by `lamivex extract FOLDER -o OUT --jobs 1 -q` (called
// in this process: listing the folder, opening each document twice, the job thread and the writer
// pool, the summary) against a plain loop doing the same work on this thread (open, and
// LamivexOut_Extract without a pool: decode, write the two PNG files and the manifest). Rounds alternate
// which goes first; the figures are the medians over rounds of (batch - plain) / documents, in wall
// time (where the job thread's overlap with the encoder hides some of the cost) and in processor time
// of every thread (which it does not).
//
//   build/bin/lamivex_batch_overhead_bench [DOCUMENTS [ROUNDS]]   (default: 200 documents, 9 rounds)
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "Document.h"
#include "PsdBuilder.h"
#include "lamivexout.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace lvx::host;

namespace {

constexpr int32_t kSide = 16;

psdtest::Bytes tinyDocument(uint8_t seed) {
    psdtest::Document document;
    document.width = document.height = kSide;
    std::vector<psdtest::Channel> channels;
    for (int16_t id : {-1, 0, 1, 2})
        channels.push_back(
            psdtest::RawChannel(id, psdtest::Ramp(kSide, kSide, static_cast<uint8_t>(seed + id))));
    document.layers.push_back(psdtest::LayerAt({0, 0, kSide, kSide}, channels, "Tiny"));
    for (uint8_t c = 0; c < 3; ++c)
        document.mergedPlanes.push_back(psdtest::Ramp(kSide, kSide, static_cast<uint8_t>(seed * 3 + c)));
    return document.Build();
}

// Wall and processor seconds (user and system, every thread of this process).
struct Times {
    double wall = 0;
    double processor = 0;
};

double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Timer {
  public:
    Times elapsed() const {
        return {std::chrono::duration<double>(Clock::now() - wall_).count(), processorSeconds() - processor_};
    }

  private:
    Clock::time_point wall_ = Clock::now();
    double processor_ = processorSeconds();
};

// The same work as extract, without its machinery: one document after another on this thread.
Times plainRun(const std::vector<fs::path>& documents, const fs::path& out) {
    const Timer timer;
    for (const fs::path& path : documents) {
        Failure failure;
        const auto document = Document::open(path.string(), failure);
        if (!document) std::abort();
        const std::string dir = (out / path.stem()).string();
        LamivexExtractOptions options{};
        options.size = sizeof options;
        const std::string name = path.string();
        options.document = name.c_str();
        if (LamivexOut_Extract(document->handle(), dir.c_str(), &options, nullptr, nullptr) != 0)
            std::abort();
    }
    return timer.elapsed();
}

Times batchRun(const fs::path& folder, const fs::path& out, const char* jobs) {
    const Timer timer;
    if (runExtract({folder.string(), "-o", out.string(), "--jobs", jobs, "-q"}) != 0) std::abort();
    return timer.elapsed();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const fs::path work =
        fs::temp_directory_path() / ("lamivex-batch-overhead-" + std::to_string(::getpid()));
    const fs::path folder = work / "documents";
    fs::create_directories(folder);
    std::vector<fs::path> documents;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "tiny-%04d.psd", i);
        documents.push_back(folder / name);
        const psdtest::Bytes bytes = tinyDocument(static_cast<uint8_t>(i));
        std::ofstream(documents.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::printf(
        "%d documents of %d x %d pixels (one layer, two PNG files and a manifest each), %d rounds, "
        "%u cores\n",
        count, kSide, kSide, rounds, std::max(1u, std::thread::hardware_concurrency()));

    std::vector<double> plain, batch, batchTwo, wallOverhead, processorOverhead;
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(work / "plain");
        fs::remove_all(work / "batch");
        fs::remove_all(work / "batch2");
        Times p, b;
        if (round % 2 == 0) {
            p = plainRun(documents, work / "plain");
            b = batchRun(folder, work / "batch", "1");
        } else {
            b = batchRun(folder, work / "batch", "1");
            p = plainRun(documents, work / "plain");
        }
        batchTwo.push_back(batchRun(folder, work / "batch2", "2").wall);
        plain.push_back(p.wall);
        batch.push_back(b.wall);
        wallOverhead.push_back(b.wall - p.wall);
        processorOverhead.push_back(b.processor - p.processor);
    }
    fs::remove_all(work);
    const double ms = 1000.0 / count;
    std::printf("plain loop, one thread:     %.3f ms a document\n", median(plain) * ms);
    std::printf("extract --jobs 1:           %.3f ms a document\n", median(batch) * ms);
    std::printf("extract --jobs 2:           %.3f ms a document\n", median(batchTwo) * ms);
    std::printf(
        "batch machinery, --jobs 1 minus the plain loop: %.3f ms a document in wall time, %.3f ms of "
        "processor time (target: under 5 ms)\n",
        median(wallOverhead) * ms, median(processorOverhead) * ms);
    return 0;
}
