// One document extracted into a folder (LamivexOut_Extract): the images chosen, each decoded, cropped
// and handed to the writers, the events in order, and the manifest last.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Status.h"
#include "lamivexout.h"

namespace lvx::output {

class WriterPool;

struct ExtractSettings {
    uint32_t flags = 0;  // LAMIVEX_EXTRACT_*
    int32_t crop = LAMIVEX_CROP_NONE;
    int32_t compression = LAMIVEX_PNG_DEFAULT;
    std::optional<std::vector<int32_t>> images;  // nothing: the merged image and every layer
    std::string document;                        // the manifest's "document"
    WriterPool* pool = nullptr;                  // null: everything on the calling thread
    LamivexExtractCallback callback = nullptr;
    void* context = nullptr;
};

// What LamivexExtractReport says, and the first problem.
struct ExtractOutcome {
    int32_t images = 0;
    int32_t written = 0;
    int32_t noPixels = 0;
    int32_t decodeFailures = 0;
    int32_t writeFailures = 0;
    bool manifest = false;
    std::string composite;
    Status first;  // the first image that failed (or the folder, or the manifest)
};

// 0, or why the settings cannot be taken (318).
Status checkSettings(const ExtractSettings& settings);

// How many images the settings choose in document (what the outcome's images will say): 0, 311 for an
// index not below the layer count, 318.
Status countImages(LamivexDoc* document, const ExtractSettings& settings, int32_t& count);

// Extracts document into folder as LamivexOut_Extract describes; returns its result code and message.
Status extractDocument(LamivexDoc* document, const std::string& folder, const ExtractSettings& settings,
                       ExtractOutcome& outcome);

}  // namespace lvx::output
