#include "OutputDirectory.h"

#include "lamivexout.h"

namespace lvx::host {

std::filesystem::path fromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string toUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::vector<std::string> documentFolders(const std::vector<std::string>& places, std::vector<bool>* renamed) {
    std::vector<const char*> given;
    for (const std::string& place : places)
        given.push_back(place.c_str());
    const auto count = static_cast<int32_t>(given.size());
    size_t needed = 0;
    if (LamivexOut_DocumentFolders(given.data(), count, nullptr, 0, &needed, nullptr) !=
            LAMIVEX_BUFFER_TOO_SMALL &&
        needed != 0)
        return {};
    std::string folders(needed, '\0');
    std::vector<int32_t> flags(given.size());
    if (LamivexOut_DocumentFolders(given.data(), count, folders.data(), folders.size(), nullptr,
                                   flags.data()) != 0)
        return {};
    std::vector<std::string> result;
    for (size_t at = 0; at < folders.size(); at = folders.find('\0', at) + 1)
        result.emplace_back(folders.c_str() + at);
    if (renamed != nullptr) renamed->assign(flags.begin(), flags.end());
    return result;
}

std::string defaultOutputDirectory(const std::string& documentPath) {
    const std::string name = toUtf8(fromUtf8(documentPath).filename());
    const auto folders = documentFolders({name});
    return folders.empty() ? name + ".out" : folders.front();
}

}  // namespace lvx::host
