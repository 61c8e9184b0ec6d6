#include "OutputDirectory.h"

#include "lvx/FolderLock.h"

#include <string_view>
#include <system_error>

namespace lvx::host {

std::filesystem::path fromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string toUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

bool suffixCharacters(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'))
            return false;
    }
    return true;
}

// The temporary names the writers give the files of a document folder: "FILE.tmp-XXXXXX" beside each
// file (lvx/TemporaryFile.h, on both targets).
bool temporaryName(std::string_view name) {
    const size_t mark = name.rfind(".tmp-");
    if (mark == std::string_view::npos || !suffixCharacters(name.substr(mark + 5))) return false;
    const std::string_view file = name.substr(0, mark);
    return file == "merged.png" || file == "manifest.json" ||
           ((file.starts_with("layer-") || file.starts_with("mask-")) && file.ends_with(".png"));
}

}  // namespace

std::string prepareOutputDirectory(const std::string& dir, std::unique_ptr<FolderLock>& lock, bool& busy) {
    busy = false;
    std::error_code error;
    const std::filesystem::path path = fromUtf8(dir);
    const bool created = std::filesystem::create_directories(path, error);
    if (error) return "cannot create the output directory: " + error.message();
    if (!created && !std::filesystem::is_directory(path, error))
        return "cannot create the output directory: not a directory";
    if (FolderLock::take(dir, lock) == FolderLock::Outcome::Busy) {
        busy = true;
        return "another lamivex is writing into this folder: nothing in it was changed";
    }
    if (created) return {};
    // A manifest that is not a file (a folder in the way) is left for the write to report.
    const auto manifest = path / "manifest.json";
    const auto type = std::filesystem::symlink_status(manifest, error).type();
    if ((type == std::filesystem::file_type::regular || type == std::filesystem::file_type::symlink) &&
        !std::filesystem::remove(manifest, error) && error)
        return "cannot remove the manifest of an earlier run: " + error.message();
    for (std::filesystem::directory_iterator entries(path, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = toUtf8(entries->path().filename());
        std::error_code ignored;
        if (temporaryName(name) && entries->is_regular_file(ignored))
            std::filesystem::remove(entries->path(), ignored);
    }
    return {};
}

std::string defaultOutputDirectory(const std::string& documentPath) {
    const std::filesystem::path name = fromUtf8(documentPath).filename();
    const std::string stem = toUtf8(name.stem());
    if (stem.empty() || stem == "." || stem == ".." || stem == toUtf8(name)) return toUtf8(name) + ".out";
    return stem;
}

}  // namespace lvx::host
