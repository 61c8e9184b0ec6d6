#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace lvx {
class FolderLock;  // lvx/FolderLock.h
}

namespace lvx::host {

// The program's paths are UTF-8 on every system (on Windows its arguments are read as UTF-16 and
// converted); these give the standard library's path for one, and back.
std::filesystem::path fromUtf8(const std::string& path);
std::string toUtf8(const std::filesystem::path& path);

// Makes dir ready for a new extraction into it: creates it if missing and claims it (lock, held until
// the extraction ends: one writer at a time); then removes the manifest of an earlier run (so the
// folder never shows a manifest beside the images of another run) and the temporary files of ours that
// a run killed outright left ("NAME.tmp-XXXXXX" for the names extract writes). Returns "" on success,
// else what went wrong ("cannot create the output directory: ..."); busy is set when another run holds
// the folder, and then nothing in it was touched. A file system that cannot claim folders (some
// network shares) is written unclaimed.
std::string prepareOutputDirectory(const std::string& dir, std::unique_ptr<FolderLock>& lock, bool& busy);

// Where extract writes when no -o is given: the document's file name without its extension, in the
// current directory ("scans/photo.psd" -> "photo"); "NAME.out" when the name has no extension to drop.
std::string defaultOutputDirectory(const std::string& documentPath);

}  // namespace lvx::host
