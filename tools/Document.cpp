#include "Document.h"

#include "ExitStatus.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>

namespace lvx::host {

namespace {

// The library never accepts more than 30001 pixels a side, so this asks for its own limit.
constexpr int32_t kMaxDimension = 30001;
// The program's pixel budget (0: the library's default); set from the command line before any document
// is opened, read by every thread after.
uint64_t maxPixels = 0;

Failure failureOf(int32_t code, const LamivexError& error) {
    // Every function that fills the error also returns its code; the words are the library's own.
    return Failure{code, error.message[0] != '\0' ? error.message : LamivexDoc_ResultText(code)};
}

bool allocate(std::vector<uint8_t>& buffer, uint64_t bytes, Failure& failure) {
    try {
        // A 32-bit program cannot hold the largest images at all.
        if (bytes > std::numeric_limits<size_t>::max()) throw std::bad_alloc();
        buffer.resize(static_cast<size_t>(bytes));
        return true;
    } catch (const std::bad_alloc&) {
        failure = Failure{LAMIVEX_NO_MEMORY, LamivexDoc_ResultText(LAMIVEX_NO_MEMORY)};
        return false;
    }
}

}  // namespace

bool takeMaxPixels(std::string_view command, const CommandLine& line) {
    if (!line.has("max-pixels")) return true;
    const std::string text = line.value("max-pixels");
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoull(text) == 0) {
        reportUsageError(command, "--max-pixels takes a whole number of pixels from 1, not '" + text + "'");
        return false;
    }
    maxPixels = std::stoull(text);
    return true;
}

std::string Failure::text() const {
    return message + " (code " + std::to_string(code) + ")";
}

Document::~Document() {
    LamivexDoc_Close(handle_);
}

std::unique_ptr<Document> Document::open(const std::string& path, Failure& failure) {
    LamivexDoc* handle = nullptr;
    LamivexError error{};
    LamivexOpenOptions options{sizeof(LamivexOpenOptions), kMaxDimension, maxPixels};
    if (const int32_t code = LamivexDoc_Open(path.c_str(), &options, &handle, &error); code != 0) {
        failure = failureOf(code, error);
        return nullptr;
    }
    std::unique_ptr<Document> document(new Document(handle));
    LamivexDoc_GetInfo(handle, &document->info_);
    document->format_.size = sizeof document->format_;
    LamivexDoc_GetFormat(handle, &document->format_);
    document->layers_.resize(static_cast<size_t>(document->info_.layerCount));
    for (int32_t i = 0; i < document->info_.layerCount; ++i) {
        Layer& layer = document->layers_[static_cast<size_t>(i)];
        LamivexDoc_GetLayer(handle, i, &layer.info);
        layer.name = layer.info.name;
        layer.info.name = nullptr;
    }
    return document;
}

std::unique_ptr<Document> Document::openOperand(std::string_view command, const CommandLine& line,
                                                int& status) {
    if (line.operands.size() != 1) {
        reportUsageError(command, line.operands.empty() ? "no document given" : "give exactly one document");
        status = kExitUsage;
        return nullptr;
    }
    const std::string& path = line.operands[0];
    Failure failure;
    auto document = open(path, failure);
    if (!document) {
        reportFailure(path, failure.text());
        status = kExitDocument;
    }
    return document;
}

bool Document::composite(const CompositeChoice& choice, Image& image, std::string& summary,
                         Failure& failure) {
    image.pixels.clear();
    image.rect = canvas();
    if (image.empty()) return true;
    if (!allocate(image.pixels, LamivexDoc_ImageSize(&image.rect), failure)) return false;
    LamivexCompositeOptions options{};
    options.size = sizeof options;
    options.flags = LAMIVEX_COMPOSITE_BGRA;
    if (choice.group >= 0) {
        options.flags |= LAMIVEX_COMPOSITE_GROUP;
        options.group = choice.group;
    }
    if (choice.opaque) {
        options.flags |= LAMIVEX_COMPOSITE_BACKGROUND;
        std::copy(std::begin(choice.background), std::end(choice.background), options.background);
    }
    options.hide = choice.hide.data();
    options.hideCount = static_cast<int32_t>(choice.hide.size());
    options.show = choice.show.data();
    options.showCount = static_cast<int32_t>(choice.show.size());
    LamivexCompositeReport report{};
    LamivexError error{};
    if (const int32_t code = LamivexDoc_Composite(handle_, &options, image.pixels.data(), image.pixels.size(),
                                                  &image.rect, &report, &error);
        code != 0) {
        image.pixels.clear();
        failure = failureOf(code, error);
        return false;
    }
    summary = report.summary;
    return true;
}

}  // namespace lvx::host
