// manifest.json, written last into each document folder: which image each file holds and where its
// pixels lie on the canvas, so that cropped files can be put back in place, and every layer with what
// rebuilding the document takes (visibility, opacity, fill, blend mode, clipping, parent, kind, mask).
// The schema is in docs/outputs.md.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lamivexdoc.h"

namespace lvx::output {

struct ManifestFile {
    std::string file;         // the file's name in the output folder
    const char* image = "";   // "merged", "layer" or "mask"
    int32_t layer = -1;       // the layer's index; -1 for the merged image
    std::string name;         // the layer's full name (UTF-8)
    const char* kind = "";    // the layer's kind (LayerWords.h)
    int32_t parent = -1;      // the group that holds the layer, -1 at the top level
    LamivexRect bounds{};     // the file's pixels on the canvas, after the crop
    LamivexRect uncropped{};  // the whole image before the crop
};

struct ManifestLayer {
    LamivexLayer info{};  // info.name is not read: name is
    std::string name;
    std::string file;      // its picture's file, "" when none was written
    std::string maskFile;  // its mask's file, "" when none was written
};

struct Manifest {
    std::string document;  // as the caller names it
    int32_t width = 0;
    int32_t height = 0;
    bool mergedBlank = false;  // the stored merged image is a blank stand-in
    // When the merged image's file holds the composite of the visible layers in place of the blank
    // stored one: the compositor's words ("exact: ..."); else "".
    std::string composite;
    std::string crop;      // "none", "canvas" or "visible"
    bool complete = true;  // every chosen image was written (or had no pixels)
    std::vector<ManifestFile> files;
    std::vector<ManifestLayer> layers;  // every layer and group, by index

    std::string json() const;
};

// True when text is a manifest json() wrote with complete set: the document needs no new extraction.
bool manifestSaysComplete(std::string_view text);

}  // namespace lvx::output
