#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lvx::host {

// The program's paths are UTF-8 on every system (on Windows its arguments are read as UTF-16 and
// converted); these give the standard library's path for one, and back.
std::filesystem::path fromUtf8(const std::string& path);
std::string toUtf8(const std::filesystem::path& path);

// The folders of documents at places (relative to the output folder, '/' between names), as the output
// library names them (LamivexOut_DocumentFolders): "scans/photo.psd" gives "scans/photo", and of two
// documents that would share one the later keeps its extension. renamed[i] says which did. Empty when
// a place is not one (an empty, "." or ".." name).
std::vector<std::string> documentFolders(const std::vector<std::string>& places,
                                         std::vector<bool>* renamed = nullptr);

// Where extract writes one document when no -o is given, and the name composite gives its picture: the
// document's file name without its extension, in the current directory ("scans/photo.psd" -> "photo");
// "NAME.out" when the name has no extension to drop.
std::string defaultOutputDirectory(const std::string& documentPath);

}  // namespace lvx::host
