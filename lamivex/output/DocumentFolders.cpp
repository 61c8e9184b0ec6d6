#include "DocumentFolders.h"

#include <set>
#include <string_view>

#include "FileNames.h"

namespace lvx::output {

namespace {

std::vector<std::string> split(std::string_view path) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        parts.emplace_back(path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// A name as Windows and macOS compare it by default: ASCII letters in one case, and on Windows trailing
// dots and spaces dropped. Unicode case folding is left out: names that differ in it alone are rare.
std::string comparable(std::string_view name) {
    std::string key;
    for (const char c : name)
        key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    while (!key.empty() && (key.back() == '.' || key.back() == ' '))
        key.pop_back();
    return key;
}

class Folders {
  public:
    // Whether a document may take the folder whose names are parts.
    bool free(const std::vector<std::string>& parts) const {
        std::string key;
        for (size_t i = 0; i < parts.size(); ++i) {
            // Inside another document's folder under a name that one writes.
            if (i > 0 && taken_.count(key) && writtenName(parts[i])) return false;
            key += (i ? "/" : "") + comparable(parts[i]);
        }
        return !taken_.count(key) && !holdsWritten_.count(key);
    }

    void take(const std::vector<std::string>& parts) {
        std::string key;
        for (size_t i = 0; i < parts.size(); ++i) {
            // The folder lies under a name that a document taking key would write.
            if (i > 0 && writtenName(parts[i])) holdsWritten_.insert(key);
            key += (i ? "/" : "") + comparable(parts[i]);
        }
        taken_.insert(key);
    }

  private:
    std::set<std::string> taken_;
    std::set<std::string> holdsWritten_;
};

}  // namespace

std::optional<std::vector<DocumentFolder>> documentFolders(const std::vector<std::string>& places) {
    std::vector<DocumentFolder> result;
    result.reserve(places.size());
    Folders folders;
    for (const std::string& place : places) {
        std::vector<std::string> parts = split(place);
        for (const std::string& part : parts) {
            if (part.empty() || part == "." || part == "..") return std::nullopt;
        }
        const std::string name = parts.back();
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            // A folder of the tree named as a file a document writes ("merged.png") could lie inside a
            // document's folder among its files: it gets a '_', the same for every document inside it.
            parts[i] = safeFolderName(parts[i]);
            if (writtenName(parts[i])) parts[i].push_back('_');
        }
        // The plain name, then the name with its extension, then that with a number.
        DocumentFolder chosen;
        for (int attempt = 0;; ++attempt) {
            parts.back() = attempt == 0   ? documentFolderName(name)
                           : attempt == 1 ? safeFolderName(name)
                                          : safeFolderName(name + "-" + std::to_string(attempt));
            if (folders.free(parts)) {
                chosen.renamed = attempt > 0;
                break;
            }
        }
        folders.take(parts);
        for (size_t i = 0; i < parts.size(); ++i)
            chosen.folder += (i ? "/" : "") + parts[i];
        result.push_back(std::move(chosen));
    }
    return result;
}

}  // namespace lvx::output
