// The folder an extraction writes into, and the files in it.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "lvx/FolderLock.h"

#include "Status.h"

namespace lvx::output {

// Paths are UTF-8 on every system; these give the standard library's path for one, and back.
std::filesystem::path fromUtf8(const std::string& path);
std::string toUtf8(const std::filesystem::path& path);

// Makes folder ready for a new extraction into it: creates it (and its parents) if missing, takes its
// lock (held in lock until the extraction ends), then removes the manifest of an earlier run (so the
// folder never shows a manifest beside the images of another run) and the temporary files of ours that
// a process killed outright left ("NAME.tmp-XXXXXX" for the names an extraction writes). 0; 403 when
// another writer holds the folder's lock (nothing is removed); 400 with what went wrong.
Status prepareFolder(const std::string& folder, std::unique_ptr<FolderLock>& lock);

// True when folder holds a manifest that says "complete": true and was written after document last
// changed: the document needs no new extraction.
bool extractedBefore(const std::string& document, const std::string& folder);

// Writes bytes as the file at path through a temporary file beside it, renamed over path when complete,
// so that path holds either its old contents or all of bytes. 0, or 400 with what went wrong.
Status writeWholeFile(const std::string& path, const std::string& bytes);

}  // namespace lvx::output
