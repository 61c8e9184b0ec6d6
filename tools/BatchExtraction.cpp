#include "BatchExtraction.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>
#include <thread>

#include "CommandLine.h"
#include "Document.h"
#include "ExitStatus.h"
#include "Progress.h"
#include "lvx/Interruption.h"

namespace lvx::host {

namespace {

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

// The images of a document chosen by the selection, as LamivexExtractOptions takes them (nothing for
// everything); std::nullopt with why when the document lacks a layer chosen.
std::optional<std::vector<int32_t>> chosenImages(const LayerSelection& selection, const Document& document,
                                                 std::string& error) {
    if (selection.merged && selection.everyLayer) return std::vector<int32_t>{};
    auto layers = selection.resolve(document.layers(), error);
    if (!layers) return std::nullopt;
    if (selection.merged) layers->insert(layers->begin(), -1);
    return layers;
}

LamivexExtractOptions optionsFor(const ExtractSettings& settings, const std::vector<int32_t>& images) {
    LamivexExtractOptions options{};
    options.size = sizeof options;
    options.flags = (settings.masks ? uint32_t{LAMIVEX_EXTRACT_MASKS} : 0u) |
                    (settings.compositeIfBlank ? uint32_t{LAMIVEX_EXTRACT_COMPOSITE_IF_BLANK} : 0u) |
                    (settings.rendered ? uint32_t{LAMIVEX_EXTRACT_RENDERED} : 0u) |
                    (settings.depth16 ? uint32_t{LAMIVEX_EXTRACT_DEPTH16} : 0u) |
                    (settings.colorManaged ? uint32_t{LAMIVEX_EXTRACT_COLOR_MANAGED} : 0u);
    options.crop = settings.crop;
    options.compression = settings.compression;
    if (!(settings.selection.merged && settings.selection.everyLayer)) {
        // Never null here, even for an empty choice: null asks for everything.
        static constexpr int32_t kNone = 0;
        options.images = images.empty() ? &kNone : images.data();
        options.imageCount = static_cast<int32_t>(images.size());
    }
    return options;
}

}  // namespace

// What the output library's callback is given: whose events they are.
struct BatchExtraction::Told {
    BatchExtraction* self;
    Task* task;

    static void call(void* context, const LamivexExtractEvent* event) {
        const auto* told = static_cast<Told*>(context);
        try {
            told->self->told(*told->task, *event);
        } catch (const std::exception&) {
            // Out of memory while reporting: the counts of the library still say what happened.
        }
    }
};

BatchExtraction::BatchExtraction(ExtractSettings settings, DocumentList list)
    : settings_(std::move(settings)), list_(std::move(list)) {
    tasks_.reserve(list_.documents.size());
    for (DocumentPlace& place : list_.documents) {
        tasks_.emplace_back();
        tasks_.back().place = std::move(place);
    }
    list_.documents.clear();
}

BatchExtraction::~BatchExtraction() {
    LamivexOut_ClosePool(pool_);
}

void BatchExtraction::examine(Task& task) const {
    if (settings_.skipDone && LamivexOut_IsExtracted(task.place.path.c_str(), task.place.outputDir.c_str())) {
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
    const auto images = chosenImages(settings_.selection, *document, error);
    if (!images) {
        task.usageError = error;
        return;
    }
    const LamivexExtractOptions options = optionsFor(settings_, *images);
    LamivexOut_CountImages(document->handle(), &options, &task.images);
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
        images += static_cast<size_t>(task.images);
    }

    // Each job decodes one document at a time on a thread of its own; the writers are shared, so a
    // document decoded alone (at the end of a batch, or given alone) gets all of them. One decoding
    // thread keeps at most 8 writers fed. Of all these threads, at most --jobs decode or encode at
    // one time: --jobs 1 is one processor's work, decoding and encoding in turn.
    activeJobs_ = static_cast<unsigned>(std::clamp<size_t>(order_.size(), 1, settings_.jobs));
    const auto writers = static_cast<int32_t>(std::clamp<size_t>(
        std::min<size_t>(settings_.jobs, size_t{8} * activeJobs_), 1, std::max<size_t>(1, images)));
    const std::string label =
        list_.single && !tasks_.empty() ? "extract " + tasks_.front().place.path : "extract";
    progress_ = std::make_unique<Progress>(
        stderr, settings_.terminal && !settings_.quiet, label, static_cast<int>(images),
        list_.single ? 0 : static_cast<int>(order_.size()), Progress::quietPeriodFromEnvironment());
    const LamivexPoolOptions poolOptions{sizeof(LamivexPoolOptions), writers,
                                         static_cast<int32_t>(settings_.jobs),
                                         writers + static_cast<int32_t>(activeJobs_)};
    if (const int32_t code = LamivexOut_CreatePool(&poolOptions, &pool_); code != 0) {
        reportFailure("extract", std::string("cannot start the writers: ") + LamivexOut_ResultText(code));
        return kExitOutput;
    }
    bool interrupted = false;
    {
        // Before any thread starts, so that only this one is told of an interruption.
        Interruption interruption;
        interruption_ = &interruption;
        running_ = activeJobs_;
        std::vector<std::thread> jobs;
        for (unsigned i = 0; i < activeJobs_; ++i)
            jobs.emplace_back([this] { work(); });
        if (interruption.wait()) {
            // No new image or document is started; the images being written are finished, so no file
            // is left half-written, and every document not finished is left without its manifest.
            interrupted = true;
            stop_ = true;
            LamivexOut_CancelPool(pool_);
            if (interruption.wait()) interruption.endProgram();  // a second interruption: at once
        }
        for (auto& job : jobs)
            job.join();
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
    while (!stop_) {
        const size_t i = next_++;
        if (i >= order_.size()) break;
        Task& task = tasks_[order_[i]];
        try {
            extract(task);
        } catch (const std::exception& e) {
            // Out of memory outside the library, most likely: this document fails, the others go on.
            task.outcome = Outcome::Failed;
            task.decodeFailed = true;
            task.problems.push_back(std::string("unexpected failure: ") + e.what());
            progress_->message(task.place.path + ": " + task.problems.back());
            progress_->documentDone();
        }
    }
    if (--running_ == 0) interruption_->wake();
}

void BatchExtraction::told(Task& task, const LamivexExtractEvent& event) {
    const std::string message = event.message;
    switch (event.what) {
        case LAMIVEX_EXTRACT_WRITTEN:
            if (event.composite[0] != '\0') {
                task.composite = event.composite;
                if (!settings_.quiet)
                    progress_->message(task.place.path + ": the stored merged image is blank: " + event.file +
                                       " is the composite of the visible layers (" + task.composite + ")");
            }
            break;
        case LAMIVEX_EXTRACT_DECODE_FAILED:
            task.decodeFailed = true;
            task.problems.push_back(message + " (code " + std::to_string(event.code) + ")");
            progress_->message(task.place.path + ": " + task.problems.back());
            break;
        case LAMIVEX_EXTRACT_WRITE_FAILED:
        case LAMIVEX_EXTRACT_MANIFEST_FAILED:
            task.writeFailed = true;
            task.problems.push_back(task.place.outputDir + "/" + event.file + ": " + message);
            progress_->message(task.problems.back());
            break;
        default:
            break;
    }
    if (event.what != LAMIVEX_EXTRACT_MANIFEST_FAILED) progress_->advance();
}

void BatchExtraction::extract(Task& task) {
    const std::string& path = task.place.path;
    // A document given up before its first image: refused (it cannot be read, or its layers changed
    // since it was examined).
    const auto refuse = [&](const std::string& what) {
        task.outcome = Outcome::Refused;
        task.problems.push_back(what);
        progress_->message(path + ": " + what);
        progress_->advance(task.images);
        progress_->documentDone();
    };
    Failure failure;
    const auto document = Document::open(path, failure);
    if (!document) {
        refuse(failure.text());  // readable a moment ago; whatever happened to it since
        return;
    }
    std::string error;
    const auto images = chosenImages(settings_.selection, *document, error);
    if (!images) {
        refuse(error);  // changed since it was examined
        return;
    }
    LamivexExtractOptions options = optionsFor(settings_, *images);
    options.document = path.c_str();
    options.pool = pool_;
    Told told{this, &task};
    options.callback = &Told::call;
    options.context = &told;
    LamivexExtractReport report{};
    report.size = sizeof report;
    LamivexError failed{};
    const int32_t code =
        LamivexOut_Extract(document->handle(), task.place.outputDir.c_str(), &options, &report, &failed);
    if (code == LAMIVEX_CANCELLED) {
        task.outcome = Outcome::Interrupted;
        return;
    }
    if (code == LAMIVEX_BAD_INDEX) {
        refuse(std::string(failed.message) + " (code " + std::to_string(code) + ")");
        return;
    }
    if (code != 0 && code != LAMIVEX_INCOMPLETE && task.problems.empty()) {
        // Nothing was written: the folder cannot be made ready, or the library refused.
        const std::string problem =
            code == LAMIVEX_WRITE_FAILED || code == LAMIVEX_FOLDER_BUSY
                ? task.place.outputDir + ": " + failed.message
                : std::string(failed.message) + " (code " + std::to_string(code) + ")";
        (code == LAMIVEX_WRITE_FAILED || code == LAMIVEX_FOLDER_BUSY ? task.writeFailed : task.decodeFailed) =
            true;
        task.folderBusy = code == LAMIVEX_FOLDER_BUSY;
        task.problems.push_back(problem);
        progress_->message(
            code == LAMIVEX_WRITE_FAILED || code == LAMIVEX_FOLDER_BUSY ? problem : path + ": " + problem);
        progress_->advance(task.images);
    }
    task.outcome = code == 0 ? Outcome::Done : Outcome::Failed;
    progress_->documentDone();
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
        out << ", " << list_.problems.size() << (list_.problems.size() == 1 ? " path" : " paths")
            << " without documents";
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
    if (std::any_of(tasks_.begin(), tasks_.end(), [](const Task& task) { return task.place.renamed; })) {
        // Not a problem either: documents whose plain folder name another document of the run took.
        out << "Folders named in full (another document has the name without the extension):\n";
        for (const Task& task : tasks_) {
            if (task.place.renamed) out << "  " << task.place.path << " -> " << task.place.outputDir << "\n";
        }
    }
    section("Unfinished:", Outcome::Interrupted);
    std::fputs(out.str().c_str(), stdout);
    std::fflush(stdout);
}

int BatchExtraction::exitStatus() const {
    bool refused = !list_.problems.empty(), busy = false, writeFailed = false, decodeFailed = false;
    for (const Task& task : tasks_) {
        refused = refused || task.outcome == Outcome::Refused;
        busy = busy || task.folderBusy;
        writeFailed = writeFailed || task.writeFailed;
        decodeFailed = decodeFailed || task.decodeFailed;
    }
    if (refused) return kExitDocument;
    if (busy) return kExitBusy;
    if (writeFailed) return kExitOutput;
    return decodeFailed ? kExitDecode : kExitOk;
}

}  // namespace lvx::host
