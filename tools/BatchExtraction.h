// The work of lamivex extract: any number of documents, several at once, each extracted into its own
// folder by the output library (lamivexout.h), a summary at the end, and a clean stop when interrupted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DocumentList.h"
#include "LayerSelection.h"
#include "lamivexout.h"

namespace lvx {
class Interruption;
}

namespace lvx::host {

class Progress;

// Past this many jobs the threads and the images held (a few per job) cost more than any machine gains.
inline constexpr unsigned kMaxJobs = 256;

struct ExtractSettings {
    int32_t crop = LAMIVEX_CROP_NONE;
    int32_t compression = LAMIVEX_PNG_DEFAULT;
    bool masks = false;
    bool rendered = false;      // each layer as it looks in the document (RenderLayer), not its stored pixels
    bool depth16 = false;       // 16-bit PNG files for 16- and 32-bit documents
    bool colorManaged = false;  // every mode through its embedded profile to sRGB
    LayerSelection selection = LayerSelection::all();
    unsigned jobs = 1;              // documents at once, and images encoded at once
    bool skipDone = false;          // leave out documents whose folder holds a complete manifest
    bool compositeIfBlank = false;  // a blank stored merged image: write the composite in its place
    bool quiet = false;             // no progress bar, no summary
    bool terminal = false;          // stderr is a terminal (the bar is drawn only there)
};

class BatchExtraction {
  public:
    BatchExtraction(ExtractSettings settings, DocumentList list);
    ~BatchExtraction();
    BatchExtraction(const BatchExtraction&) = delete;
    BatchExtraction& operator=(const BatchExtraction&) = delete;

    // Extracts every document and returns the exit status (ExitStatus.h). When interrupted, it stops
    // cleanly and ends the program as the interruption would have.
    int run();

  private:
    enum class Outcome {
        Pending,      // not reached (yet)
        Skipped,      // --skip-done: complete from an earlier run
        Refused,      // cannot be opened; nothing written
        Done,         // every chosen image written, and the manifest
        Failed,       // some images (or the manifest, or the folder) could not be decoded or written
        Interrupted,  // started, not finished: its folder has no manifest
    };
    struct Task {
        DocumentPlace place;
        Outcome outcome = Outcome::Pending;
        std::string usageError;             // a chosen layer it lacks, found before anything is written
        int32_t images = 0;                 // to settle, for the progress bar
        std::vector<std::string> problems;  // what went wrong, without the document's path
        bool writeFailed = false;
        bool decodeFailed = false;
        bool folderBusy = false;  // another run holds its folder: left alone
        std::string composite;  // the compositor's words when merged.png is the composite
    };
    struct Told;

    void examine(Task& task) const;
    void examineAll();
    void work();
    void extract(Task& task);
    void told(Task& task, const LamivexExtractEvent& event);
    void printSummary(bool interrupted) const;
    int exitStatus() const;

    ExtractSettings settings_;
    DocumentList list_;
    std::vector<Task> tasks_;
    unsigned activeJobs_ = 1;

    // While the documents are extracted.
    std::unique_ptr<Progress> progress_;
    LamivexWriterPool* pool_ = nullptr;
    Interruption* interruption_ = nullptr;
    std::vector<size_t> order_;  // tasks to extract
    std::atomic<size_t> next_{0};
    std::atomic<unsigned> running_{0};
    std::atomic<bool> stop_{false};
};

}  // namespace lvx::host
