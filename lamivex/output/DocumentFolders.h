// The folder of each document of a batch (LamivexOut_DocumentFolders): its name without the extension,
// and a fuller name where two documents would otherwise share one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace lvx::output {

struct DocumentFolder {
    std::string folder;    // relative to the batch's output folder, '/' between names
    bool renamed = false;  // not the document's plain name
};

// The folders for documents at places (relative, '/' between names), in order; std::nullopt when a place
// is empty, absolute, or holds an empty, "." or ".." name.
std::optional<std::vector<DocumentFolder>> documentFolders(const std::vector<std::string>& places);

}  // namespace lvx::output
