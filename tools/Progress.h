#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>

namespace lvx::host {

// A one-line progress bar on a terminal. It stays silent unless enabled (stderr is a terminal and
// --quiet was not given) and the work has run for longer than a moment, so quick runs print nothing.
// Messages printed while the bar shows go through message() so they do not mix with it. Any thread may
// call it: each line and each redraw is written whole.
class Progress {
  public:
    // The bar follows images; with documents > 0 it also counts documents (a batch): "LABEL [bar]
    // 3/10 documents, 25/80 images", else "LABEL [bar] 25/80". It shows once the work has run for
    // quietPeriod.
    Progress(FILE* out, bool enabled, std::string label, int images, int documents = 0,
             std::chrono::milliseconds quietPeriod = kQuietPeriod);

    // How long work runs before the bar shows: quick runs print nothing.
    static constexpr std::chrono::milliseconds kQuietPeriod{400};
    // The quiet period LAMIVEX_PROGRESS_AFTER names in milliseconds (0 to 60000; to record a terminal, or
    // to test the bar without waiting), else kQuietPeriod.
    static std::chrono::milliseconds quietPeriodFromEnvironment();
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Images done (written, failed, without pixels, or given up with their document).
    void advance(int images = 1);
    // One document done.
    void documentDone();
    // Prints one line (a newline is added) above the bar.
    void message(const std::string& line);
    void finish();

  private:
    void update();
    void draw();
    void clear();

    std::mutex mutex_;
    FILE* out_;
    bool enabled_;
    std::string label_;
    int images_;
    int documents_;
    int imagesDone_ = 0;
    int documentsDone_ = 0;
    bool shown_ = false;
    std::chrono::milliseconds quietPeriod_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point drawn_;
};

}  // namespace lvx::host
