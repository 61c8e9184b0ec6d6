/*
 * Covers the file-system side of the output folder: UTF-8 path conversion, readying a folder under
 * its lock, judging from the manifest whether a document is already extracted, and writing one
 * file whole. prepareFolder runs before a run writes anything, and it hands back the lock that the
 * caller keeps alive until the run ends. extractedBefore reads only what manifestSaysComplete
 * accepts. writeWholeFile sends the bytes through a TemporaryFile beside the target.
 */
#include "OutputFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "FileNames.h"
#include "Manifest.h"
#include "lamivexout.h"
#include "lvx/TemporaryFile.h"

namespace lvx::output {

std::filesystem::path fromUtf8(const std::string& path) {
    // Building the path from a u8string makes the bytes be read as UTF-8, whatever the system's
    // narrow encoding is.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string toUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

namespace {

Status cannot(const std::string& what, const std::string& why) {
    return Status::failure(LAMIVEX_WRITE_FAILED, what + ": " + why);
}

}  // namespace

Status prepareFolder(const std::string& folder, std::unique_ptr<FolderLock>& lock) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path path = fromUtf8(folder);
    if (folder.empty()) return cannot("cannot create the output directory", "no name");
    const bool created = fs::create_directories(path, error);
    if (error) return cannot("cannot create the output directory", error.message());
    // create_directories returns false when the folder already existed, and then the path must be
    // a directory rather than a file with that name.
    if (!created && !fs::is_directory(path, error))
        return cannot("cannot create the output directory", "not a directory");
    // The lock is taken before anything is removed, so a folder held by another run is left as it
    // was.
    lock = std::make_unique<FolderLock>(folder);
    if (lock->state() == FolderLock::State::Busy)
        return Status::failure(LAMIVEX_FOLDER_BUSY,
                               "another extraction is writing into the folder (it holds its " +
                                   std::string(FolderLock::kFileName) + "); nothing in it was changed");
    // A folder created just now holds no old manifest or leftovers, so there is nothing to remove.
    if (created) return {};
    // A manifest that is not a file (a folder in the way) is left for the write to report.
    const auto manifest = path / kManifestFileName;
    // symlink_status looks at the link itself, so a symlinked manifest has its link removed, not
    // its target.
    const auto type = fs::symlink_status(manifest, error).type();
    if ((type == fs::file_type::regular || type == fs::file_type::symlink) && !fs::remove(manifest, error) &&
        error)
        return cannot("cannot remove the manifest of an earlier run", error.message());
    // The loop stops quietly at the first iteration error, and each removal's error is ignored;
    // clearing leftovers never fails the preparation.
    for (fs::directory_iterator entries(path, error), end; !error && entries != end;
         entries.increment(error)) {
        const std::string name = toUtf8(entries->path().filename());
        std::error_code ignored;
        if (temporaryName(name) && entries->is_regular_file(ignored)) fs::remove(entries->path(), ignored);
    }
    return {};
}

bool extractedBefore(const std::string& document, const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path manifest = fromUtf8(folder) / kManifestFileName;
    // Any error reading either time, such as a missing manifest, means "not extracted". Equal
    // times still count as extracted, since only a strictly later change to the document fails the
    // check.
    const auto written = fs::last_write_time(manifest, error);
    if (error) return false;
    const auto changed = fs::last_write_time(fromUtf8(document), error);
    if (error || changed > written) return false;
    std::ifstream in(manifest, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reaching end of file is the normal outcome of the read above; only a real read error makes
    // the answer false before the text is checked.
    return (in.good() || in.eof()) && manifestSaysComplete(text);
}

Status writeWholeFile(const std::string& path, const std::string& bytes) {
    // Every early return below happens before commit, so path keeps its old contents whenever
    // writing fails.
    TemporaryFile file(path);
    if (file.file() == nullptr) return Status::failure(LAMIVEX_WRITE_FAILED, file.error());
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.file()) != bytes.size())
        return Status::failure(LAMIVEX_WRITE_FAILED, std::strerror(errno));
    if (std::string problem = file.commit(); !problem.empty())
        return Status::failure(LAMIVEX_WRITE_FAILED, problem);
    return {};
}

}  // namespace lvx::output
