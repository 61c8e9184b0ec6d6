#include "DocumentList.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "OutputDirectory.h"

namespace lvx::host {

namespace fs = std::filesystem;

namespace {

std::string joinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/' || base.back() == '\\') return base + name;
    return base + "/" + name;
}

fs::file_type typeOf(const std::string& path) {
    std::error_code error;
    return fs::status(fromUtf8(path), error).type();
}

// The name a folder operand goes by: "scans" for "scans", "scans/" and "../x/scans"; the current
// folder's own name for "."; "" for a root.
std::string folderName(const std::string& operand) {
    std::error_code error;
    fs::path path = fs::absolute(fromUtf8(operand), error);
    if (error) path = fromUtf8(operand);
    path = path.lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    return toUtf8(path.filename());
}

}  // namespace

// A stack rather than recursion: the depth of a tree is not ours to choose.
void listFolder(const std::string& root, bool recursive, std::vector<std::string>& found,
                std::vector<FolderProblem>& problems) {
    std::vector<fs::path> pending{fs::path()};
    while (!pending.empty()) {
        const fs::path relative = std::move(pending.back());
        pending.pop_back();
        const fs::path folder = fromUtf8(root) / relative;
        std::error_code error;
        fs::directory_iterator entries(folder, error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            const fs::directory_entry& entry = *entries;
            const std::string name = toUtf8(entry.path().filename());
            if (name.empty() || name[0] == '.') continue;
            std::error_code statusError;
            const bool link = entry.is_symlink(statusError);
            if (entry.is_directory(statusError)) {
                if (recursive && !link) pending.push_back(relative / entry.path().filename());
            } else if (isDocumentName(name) && entry.is_regular_file(statusError)) {
                const std::u8string path = (relative / entry.path().filename()).generic_u8string();
                found.emplace_back(path.begin(), path.end());
            }
        }
        if (error)
            problems.push_back({relative.empty() ? root : toUtf8(folder.lexically_normal()),
                                "cannot read the folder: " + error.message()});
    }
    std::sort(found.begin(), found.end());
}

namespace {

// A path that exists but is neither a file nor a folder (a device, a pipe, a socket).
bool notAFile(fs::file_type type) {
    return type != fs::file_type::not_found && type != fs::file_type::none &&
           type != fs::file_type::unknown && type != fs::file_type::regular &&
           type != fs::file_type::directory;
}

}  // namespace

bool isDocumentName(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view end = name.substr(name.size() - 4);
    // .psd, or .psb for a large document.
    std::string lower(end);
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == ".psd" || lower == ".psb";
}

DocumentList listDocuments(const std::vector<std::string>& operands, const std::optional<std::string>& output,
                           bool recursive) {
    DocumentList list;
    std::vector<fs::file_type> types;
    for (const std::string& operand : operands) {
        types.push_back(typeOf(operand));
        list.hasFolder = list.hasFolder || types.back() == fs::file_type::directory;
    }
    const auto problem = [&](const std::string& operand) {
        list.problems.push_back(
            {operand, "not a file or a folder, so not a document: nothing is read from it"});
    };
    if (operands.size() == 1 && !list.hasFolder) {
        list.single = true;
        if (notAFile(types[0])) {
            problem(operands[0]);
        } else {
            list.documents.push_back({operands[0], output.value_or(defaultOutputDirectory(operands[0]))});
        }
        return list;
    }
    // Each document's place below the output folder, from which the output library names its folder.
    std::vector<std::string> places;
    for (size_t i = 0; i < operands.size(); ++i) {
        const std::string& operand = operands[i];
        if (notAFile(types[i])) {
            problem(operand);
            continue;
        }
        if (types[i] != fs::file_type::directory) {
            list.documents.push_back({operand, {}});
            places.push_back(toUtf8(fromUtf8(operand).filename()));
            continue;
        }
        const std::string top = folderName(operand);
        std::vector<std::string> found;
        const size_t unreadable = list.problems.size();
        listFolder(operand, recursive, found, list.problems);
        if (found.empty() && list.problems.size() == unreadable)
            list.problems.push_back({operand, recursive
                                                  ? "no documents in the folder or its subfolders (files "
                                                    "named *.psd or *.psb)"
                                                  : "no documents in the folder (files named *.psd or *.psb; "
                                                    "--recursive also looks in its subfolders)"});
        for (const std::string& relative : found) {
            list.documents.push_back({joinPath(operand, relative), {}});
            places.push_back(joinPath(top, relative));
        }
    }
    std::vector<bool> renamed;
    const std::vector<std::string> folders = documentFolders(places, &renamed);
    const std::string base = output.value_or("");
    for (size_t i = 0; i < list.documents.size(); ++i) {
        DocumentPlace& place = list.documents[i];
        // A place the library cannot take (a name such as ".." in it) keeps a folder of the file's name.
        place.outputDir =
            joinPath(base, i < folders.size() ? folders[i] : defaultOutputDirectory(place.path));
        place.renamed = i < renamed.size() && renamed[i];
    }
    return list;
}

}  // namespace lvx::host
