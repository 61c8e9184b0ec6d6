#include "BatchExtraction.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "CommandLine.h"
#include "EncodeQueue.h"
#include "ExitStatus.h"
#include "FileNames.h"
#include "LayerText.h"
#include "Manifest.h"
#include "OutputDirectory.h"
#include "OutputFiles.h"
#include "Progress.h"
#include "lvx/FolderLock.h"
#include "lvx/Interruption.h"

namespace lvx::host {

namespace fs = std::filesystem;

// One image to decode and write.
struct BatchExtraction::Item {
    enum class What { Merged, Layer, Mask } what;
    int32_t index;
};

namespace {

// The folder holds the complete manifest of an extraction made after the document last changed.
bool extractedBefore(const DocumentPlace& place) {
    std::error_code error;
    const fs::path manifest = fromUtf8(place.outputDir) / kManifestFileName;
    const auto written = fs::last_write_time(manifest, error);
    if (error) return false;
    const auto changed = fs::last_write_time(fromUtf8(place.path), error);
    if (error || changed > written) return false;
    std::ifstream in(manifest, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return in.good() || in.eof() ? manifestSaysComplete(text) : false;
}

}  // namespace

// At most `count` holders at one time. A mutex and a condition variable rather than
// std::counting_semaphore: under MinGW's libstdc++ 12, which has no futex to build it on, a writer
// stayed blocked in acquire() with slots free, and extract never ended.
class BatchExtraction::WorkingSlots {
  public:
    explicit WorkingSlots(unsigned count) : free_(count) {}
    void acquire() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return free_ > 0; });
        --free_;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++free_;
        }
        freed_.notify_one();
    }

  private:
    std::mutex mutex_;
    std::condition_variable freed_;
    unsigned free_;
};

namespace {

// Holds one of the working slots while it lives.
class Working {
  public:
    explicit Working(BatchExtraction::WorkingSlots& slots) : slots_(slots) { slots_.acquire(); }
    ~Working() { slots_.release(); }
    Working(const Working&) = delete;
    Working& operator=(const Working&) = delete;

  private:
    BatchExtraction::WorkingSlots& slots_;
};

// Runs body(i) for every i below count on up to `threads` threads, this one included.
template <typename Body>
void forEachIndex(size_t count, unsigned threads, Body body) {
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < count; i = next++)
            body(i);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t < count; ++t)
        helpers.emplace_back(work);
    work();
    for (auto& helper : helpers)
        helper.join();
}

}  // namespace

BatchExtraction::BatchExtraction(ExtractSettings settings, DocumentList list)
    : settings_(std::move(settings)), list_(std::move(list)) {
    tasks_.reserve(list_.documents.size());
    for (DocumentPlace& place : list_.documents) {
        tasks_.emplace_back();
        tasks_.back().place = std::move(place);
    }
    list_.documents.clear();
}

BatchExtraction::~BatchExtraction() = default;

std::vector<BatchExtraction::Item> BatchExtraction::itemsOf(const Document& document,
                                                            const std::vector<int32_t>& layers) const {
    std::vector<Item> items;
    if (settings_.selection.merged) items.push_back({Item::What::Merged, -1});
    for (const int32_t index : layers) {
        const Layer& layer = document.layers()[static_cast<size_t>(index)];
        if (!layer.isGroup()) items.push_back({Item::What::Layer, index});
        if (settings_.masks && layer.hasMask()) items.push_back({Item::What::Mask, index});
    }
    return items;
}

void BatchExtraction::examine(Task& task) const {
    if (settings_.skipDone && extractedBefore(task.place)) {
        task.outcome = Outcome::Skipped;
        return;
    }
    Failure failure;
    const auto document = Document::open(task.place.path, failure);
    if (!document) {
        task.outcome = Outcome::Refused;
        task.problems.push_back(failure.text());
        return;
    }
    std::string error;
    if (const auto chosen = settings_.selection.resolve(document->layers(), error))
        task.images = itemsOf(*document, *chosen).size();
    else
        task.usageError = error;
}

void BatchExtraction::examineAll() {
    // Opening is quick, but thousands of documents on a network share are worth opening side by side.
    forEachIndex(tasks_.size(), settings_.jobs, [this](size_t i) {
        try {
            examine(tasks_[i]);
        } catch (const std::exception& e) {
            tasks_[i].outcome = Outcome::Refused;
            tasks_[i].problems.push_back(std::string("unexpected failure: ") + e.what());
        }
    });
}

int BatchExtraction::run() {
    // Every document is opened and its layers chosen before anything is created: a layer a document
    // lacks is a mistake on the command line, and it stops everything.
    examineAll();
    bool usageFailed = false;
    for (const Task& task : tasks_) {
        if (!task.usageError.empty()) {
            reportFailure(task.place.path, task.usageError);
            usageFailed = true;
        }
    }
    if (usageFailed) return kExitUsage;
    for (const FolderProblem& problem : list_.problems)
        reportFailure(problem.folder, problem.why);
    size_t images = 0;
    for (size_t i = 0; i < tasks_.size(); ++i) {
        const Task& task = tasks_[i];
        if (task.outcome == Outcome::Refused) reportFailure(task.place.path, task.problems.front());
        if (task.outcome != Outcome::Pending) continue;
        order_.push_back(i);
        images += task.images;
    }

    // Each job decodes one document at a time on a thread of its own; the encoders are shared, so a
    // document decoded alone (at the end of a batch, or given alone) gets all of them. One decoding
    // thread keeps at most 8 encoders fed. Of all these threads, at most --jobs decode or encode at
    // one time: --jobs 1 is one processor's work, decoding and encoding in turn.
    activeJobs_ = static_cast<unsigned>(std::clamp<size_t>(order_.size(), 1, settings_.jobs));
    const auto encoders = static_cast<unsigned>(std::clamp<size_t>(
        std::min<size_t>(settings_.jobs, size_t{8} * activeJobs_), 1, std::max<size_t>(1, images)));
    const std::string label = list_.single ? "extract " + tasks_.front().place.path : "extract";
    progress_ = std::make_unique<Progress>(stderr, settings_.terminal && !settings_.quiet, label,
                                           static_cast<int>(images),
                                           list_.single ? 0 : static_cast<int>(order_.size()));
    bool interrupted = false;
    {
        // Before any thread starts, so that only this one is told of an interruption.
        Interruption interruption;
        interruption_ = &interruption;
        working_ = std::make_unique<WorkingSlots>(settings_.jobs);
        const PngWriteOptions options = settings_.png;
        pool_ = std::make_unique<EncodePool>(
            [options, &slots = *working_](const std::string& file, const Image& image) {
                const Working working(slots);
                return writeImageFile(file, image, options);
            },
            encoders, encoders + activeJobs_);
        running_ = activeJobs_;
        std::vector<std::thread> jobs;
        for (unsigned i = 0; i < activeJobs_; ++i)
            jobs.emplace_back([this] { work(); });
        if (interruption.wait()) {
            // No new image or document is started; the images being written are finished, so no file
            // is left half-written, and every document not finished is left without its manifest.
            interrupted = true;
            stop_ = true;
            pool_->cancel();
            if (interruption.wait()) interruption.endProgram();  // a second interruption: at once
        }
        for (auto& job : jobs)
            job.join();
        pool_.reset();
        progress_->finish();
        if (interrupted) {
            if (!list_.single && !settings_.quiet) printSummary(true);
            interruption.endProgram();
        }
        interruption_ = nullptr;
    }
    if (!list_.single && !settings_.quiet) printSummary(false);
    return exitStatus();
}

void BatchExtraction::work() {
    {
        EncodeQueue queue(*pool_);
        while (!stop_) {
            const size_t i = next_++;
            if (i >= order_.size()) break;
            Task& task = tasks_[order_[i]];
            try {
                extract(task, queue);
            } catch (const std::exception& e) {
                // Out of memory outside the decode, most likely: this document fails, the others go on.
                queue.post([this, &task, what = std::string(e.what())](const std::string&) {
                    task.outcome = Outcome::Failed;
                    task.decodeFailed = true;
                    task.problems.push_back("unexpected failure: " + what);
                    progress_->message(task.place.path + ": unexpected failure: " + what);
                    progress_->documentDone();
                });
            }
        }
    }
    if (--running_ == 0) interruption_->wake();
}

void BatchExtraction::extract(Task& task, EncodeQueue& queue) {
    const std::string& path = task.place.path;
    const std::string& dir = task.place.outputDir;
    // A document given up before its first image: refused (it cannot be read, or its layers changed
    // since it was examined) or failed (its folder cannot be made). Reports go through the queue, so
    // that they come in the document's order after its earlier images.
    const auto giveUp = [&](Outcome outcome, std::string problem, std::string message) {
        queue.post([this, &task, outcome, problem = std::move(problem),
                    message = std::move(message)](const std::string&) {
            task.outcome = outcome;
            task.writeFailed = outcome == Outcome::Failed;
            task.problems.push_back(problem);
            progress_->message(message);
            progress_->advance(static_cast<int>(task.images));
            progress_->documentDone();
        });
    };
    const auto refuse = [&](const std::string& what) { giveUp(Outcome::Refused, what, path + ": " + what); };
    Failure failure;
    std::unique_ptr<Document> document;
    {
        const Working working(*working_);
        document = Document::open(path, failure);
    }
    if (!document) {
        // Readable a moment ago; whatever happened to it since, it is reported as any other.
        refuse(failure.text());
        return;
    }
    std::string error;
    const auto chosen = settings_.selection.resolve(document->layers(), error);
    if (!chosen) {
        refuse(error);  // changed since it was examined
        return;
    }
    std::unique_ptr<lvx::FolderLock> lock;
    bool busy = false;
    if (const std::string problem = prepareOutputDirectory(dir, lock, busy); !problem.empty()) {
        if (busy) task.busy = true;
        giveUp(Outcome::Failed, dir + ": " + problem, dir + ": " + problem);
        return;
    }
    // The manifest lists the files written, in the order they were handed over; it is filled on this
    // thread as the queue reports them. The folder stays claimed until the last report, the manifest's.
    struct State {
        Manifest manifest;
        bool cut = false;  // interrupted: some chosen image was not written
        std::unique_ptr<lvx::FolderLock> lock;
    };
    auto state = std::make_shared<State>();
    state->lock = std::move(lock);
    Manifest& manifest = state->manifest;
    manifest.document = path;
    manifest.width = document->info().width;
    manifest.height = document->info().height;
    manifest.mergedBlank = document->info().merged == LAMIVEX_MERGED_BLANK;
    manifest.crop = settings_.cropName;

    for (const Item& item : itemsOf(*document, *chosen)) {
        if (stop_) {
            state->cut = true;
            break;
        }
        Image image = queue.spare();
        ManifestFile entry;
        std::string composite;  // the compositor's words when the merged file is the composite
        bool decoded = false;
        std::optional<Working> working(*working_);  // given back before the image is handed over
        if (item.what == Item::What::Merged) {
            entry.file = imageFileName(-1, {});
            entry.image = "merged";
            entry.uncropped = document->canvas();
            if (settings_.compositeIfBlank && manifest.mergedBlank) {
                decoded = document->composite({}, settings_.crop, image, composite, failure);
                if (!decoded) failure.message = "composite: " + failure.message;
            } else {
                decoded = document->decode(-1, settings_.crop, image, failure);
            }
        } else {
            const Layer& layer = document->layers()[static_cast<size_t>(item.index)];
            const bool mask = item.what == Item::What::Mask;
            entry.file = mask ? maskFileName(item.index, layer.name) : imageFileName(item.index, layer.name);
            entry.image = mask ? "mask" : "layer";
            entry.layer = item.index;
            entry.name = layer.name;
            entry.kind = kindName(layer.info.kind);
            entry.parent = layer.info.parent;
            entry.uncropped = mask ? layer.info.mask.rect : layer.info.bounds;
            decoded = mask ? document->decodeMask(item.index, settings_.crop, image, failure)
                           : document->decode(item.index, settings_.crop, image, failure);
            if (!decoded && mask) failure.message = "mask of " + failure.message;
        }
        working.reset();
        if (!decoded) {
            queue.post([this, &task, what = failure.text()](const std::string&) {
                task.decodeFailed = true;
                task.problems.push_back(what);
                progress_->message(task.place.path + ": " + what);
                progress_->advance();
            });
        } else if (image.empty()) {
            queue.post([this](const std::string&) { progress_->advance(); });
        } else {
            entry.bounds = image.rect;
            std::string file = dir + "/" + entry.file;
            queue.submit(file, std::move(image),
                         [this, &task, state, file, entry = std::move(entry),
                          composite = std::move(composite)](const std::string& problem) {
                             if (problem.empty()) {
                                 state->manifest.files.push_back(entry);
                                 if (!composite.empty()) {
                                     state->manifest.composite = task.composite = composite;
                                     if (!settings_.quiet)
                                         progress_->message(
                                             task.place.path +
                                             ": the stored merged image is blank: " + entry.file +
                                             " is the composite of the visible layers (" + composite + ")");
                                 }
                             } else if (problem == EncodePool::kCancelled) {
                                 state->cut = true;
                             } else {
                                 task.writeFailed = true;
                                 task.problems.push_back(file + ": cannot write the PNG file: " + problem);
                                 progress_->message(task.problems.back());
                             }
                             progress_->advance();
                         });
        }
    }
    // After every image of the document has been reported. The manifest comes last, so a folder with
    // one is complete; an interrupted document gets none.
    queue.post([this, &task, state](const std::string&) {
        if (state->cut) {
            task.outcome = Outcome::Interrupted;
            return;
        }
        state->manifest.complete = !task.decodeFailed && !task.writeFailed;
        const std::string file = task.place.outputDir + "/" + kManifestFileName;
        if (const std::string problem = writeTextFile(file, state->manifest.json()); !problem.empty()) {
            task.writeFailed = true;
            task.problems.push_back(file + ": cannot write the manifest: " + problem);
            progress_->message(task.problems.back());
        }
        task.outcome = task.decodeFailed || task.writeFailed ? Outcome::Failed : Outcome::Done;
        progress_->documentDone();
    });
}

void BatchExtraction::printSummary(bool interrupted) const {
    size_t counts[6] = {};
    for (const Task& task : tasks_)
        ++counts[static_cast<size_t>(task.outcome)];
    const auto count = [&](Outcome outcome) { return counts[static_cast<size_t>(outcome)]; };
    const size_t done = count(Outcome::Done) + count(Outcome::Skipped);
    std::ostringstream out;
    out << tasks_.size() << (tasks_.size() == 1 ? " document: " : " documents: ") << done << " done";
    if (count(Outcome::Skipped) > 0) out << " (" << count(Outcome::Skipped) << " by an earlier run)";
    out << ", " << count(Outcome::Refused) << " refused, " << count(Outcome::Failed) << " failed";
    if (!list_.problems.empty())
        out << ", " << list_.problems.size() << (list_.problems.size() == 1 ? " folder" : " folders")
            << " unreadable";
    if (interrupted)
        out << "; interrupted: " << count(Outcome::Interrupted) << " unfinished, " << count(Outcome::Pending)
            << " not started";
    out << "\n";
    const auto section = [&](const char* title, Outcome outcome) {
        if (count(outcome) == 0 && (outcome != Outcome::Refused || list_.problems.empty())) return;
        out << title << "\n";
        if (outcome == Outcome::Refused) {
            for (const FolderProblem& problem : list_.problems)
                out << "  " << problem.folder << ": " << problem.why << "\n";
        }
        for (const Task& task : tasks_) {
            if (task.outcome != outcome) continue;
            out << "  " << task.place.path;
            if (outcome == Outcome::Interrupted) {
                out << " (" << task.place.outputDir << " has no manifest)\n";
                continue;
            }
            out << ": " << task.problems.front();
            if (task.problems.size() > 1) out << " (and " << task.problems.size() - 1 << " more)";
            out << "\n";
        }
    };
    section("Refused:", Outcome::Refused);
    section("Failed:", Outcome::Failed);
    if (std::any_of(tasks_.begin(), tasks_.end(), [](const Task& task) { return !task.composite.empty(); })) {
        // Not a problem: which merged files are the composite in place of a blank stored image.
        out << "Composited:\n";
        for (const Task& task : tasks_) {
            if (!task.composite.empty()) out << "  " << task.place.path << ": " << task.composite << "\n";
        }
    }
    section("Unfinished:", Outcome::Interrupted);
    std::fputs(out.str().c_str(), stdout);
    std::fflush(stdout);
}

int BatchExtraction::exitStatus() const {
    bool refused = !list_.problems.empty(), writeFailed = false, decodeFailed = false;
    for (const Task& task : tasks_) {
        refused = refused || task.outcome == Outcome::Refused;
        writeFailed = writeFailed || task.writeFailed;
        decodeFailed = decodeFailed || task.decodeFailed;
    }
    if (refused) return kExitDocument;
    if (std::any_of(tasks_.begin(), tasks_.end(), [](const Task& task) { return task.busy; }))
        return kExitBusy;
    if (writeFailed) return kExitOutput;
    return decodeFailed ? kExitDecode : kExitOk;
}

}  // namespace lvx::host
