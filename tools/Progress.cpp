#include "Progress.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace lvx::host {

namespace {
// A batch of small documents finishes thousands of images a second; the terminal needs far fewer.
constexpr auto kRedrawPeriod = std::chrono::milliseconds(50);
constexpr int kBarWidth = 30;
}  // namespace

Progress::Progress(FILE* out, bool enabled, std::string label, int images, int documents,
                   std::chrono::milliseconds quietPeriod)
    : out_(out),
      enabled_(enabled),
      label_(std::move(label)),
      images_(images),
      documents_(documents),
      quietPeriod_(quietPeriod),
      start_(std::chrono::steady_clock::now()) {}

std::chrono::milliseconds Progress::quietPeriodFromEnvironment() {
    const char* text = std::getenv("LAMIVEX_PROGRESS_AFTER");
    if (text == nullptr) return kQuietPeriod;
    const std::string_view digits(text);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return kQuietPeriod;
    return std::chrono::milliseconds(std::min(std::atoi(text), 60000));
}

Progress::~Progress() {
    finish();
}

void Progress::advance(int images) {
    std::lock_guard lock(mutex_);
    imagesDone_ += images;
    update();
}

void Progress::documentDone() {
    std::lock_guard lock(mutex_);
    ++documentsDone_;
    update();
}

void Progress::message(const std::string& line) {
    std::lock_guard lock(mutex_);
    clear();
    std::fprintf(out_, "%s\n", line.c_str());
    if (shown_) draw();
    std::fflush(out_);
}

void Progress::finish() {
    std::lock_guard lock(mutex_);
    clear();
    shown_ = false;
    enabled_ = false;
}

void Progress::update() {
    if (!enabled_ || (images_ <= 0 && documents_ <= 0)) return;
    const auto now = std::chrono::steady_clock::now();
    if (!shown_ && now - start_ < quietPeriod_) return;
    // The last state is always drawn, so the bar ends full.
    const bool last = imagesDone_ >= images_ && documentsDone_ >= documents_;
    if (shown_ && !last && now - drawn_ < kRedrawPeriod) return;
    drawn_ = now;
    draw();
}

void Progress::draw() {
    const int filled = images_ > 0      ? std::min(imagesDone_, images_) * kBarWidth / images_
                       : documents_ > 0 ? std::min(documentsDone_, documents_) * kBarWidth / documents_
                                        : kBarWidth;
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(kBarWidth - filled), '.');
    if (documents_ > 0)
        std::fprintf(out_, "\r%s [%s] %d/%d documents, %d/%d images", label_.c_str(), bar.c_str(),
                     documentsDone_, documents_, imagesDone_, images_);
    else
        std::fprintf(out_, "\r%s [%s] %d/%d", label_.c_str(), bar.c_str(), imagesDone_, images_);
    std::fflush(out_);
    shown_ = true;
}

void Progress::clear() {
    if (!shown_) return;
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
}

}  // namespace lvx::host
