// The names of what an extraction writes: the image files of a document folder, made safe for every
// file system from layer names, the folder of each document of a batch, and the temporary files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lvx::output {

// A layer name (UTF-8) made safe as a file name, or as part of one, on any system: ASCII letters,
// digits, '-', '_' and '.' and every character beyond ASCII are kept, except those that are invisible
// or rearrange text (whitespace, bidirectional controls, zero-width spaces, U+FFFD); every run of other
// characters (spaces, path separators, '<>:"|?*', control characters, other ASCII punctuation) becomes
// one '_'. Leading and trailing '_' and '.' are dropped (no hidden files, no "..", no trailing dot that
// Windows would strip), the result is cut to 40 characters, and a reserved device name of Windows
// (CON, NUL, COM1, ...) gets a '_' after its base name.
std::string sanitizeLayerName(std::string_view name);

// "merged.png" for a negative index, else "layer-NNN-<sanitised name>.png" ("layer-NNN.png" when nothing
// of the name survives). The index is zero-padded to three digits so the files sort in order; it keeps
// the names unique whatever the layers are called.
std::string imageFileName(int32_t index, std::string_view name);
// "mask-NNN-<sanitised name>.png": the user mask of layer index.
std::string maskFileName(int32_t index, std::string_view name);

// What an extraction writes beside the images, last.
inline constexpr const char* kManifestFileName = "manifest.json";

// True for CON, PRN, AUX, NUL, COM0-9 and LPT0-9 (also with a superscript 1, 2 or 3), in any case,
// also with an extension ("nul.txt"): names of devices on Windows.
bool reservedOnWindows(std::string_view name);

// True for a name an extraction writes into a document folder (merged.png, manifest.json,
// layer-*.png, mask-*.png) or one of their temporary files.
bool writtenName(std::string_view name);

// True for the temporary file of a name an extraction writes: "NAME.tmp-XXXXXX".
bool temporaryName(std::string_view name);

// The folder of a document named fileName (its last path component): the name without its extension
// ("photo" for "photo.psd", "photo.final" for "photo.final.psd"), or the whole name with ".out" when
// there is no extension to drop ("photo.out", ".psd.out"); a Windows device name gets '_' after its base
// name, and a trailing dot or space (which Windows strips) a '_' after it.
std::string documentFolderName(std::string_view fileName);

// The name made safe as a folder as documentFolderName makes its result (device names, trailing dots
// and spaces): for the fuller names given to documents whose plain folder is taken.
std::string safeFolderName(std::string name);

}  // namespace lvx::output
