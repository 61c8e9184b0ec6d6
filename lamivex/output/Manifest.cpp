/*
 * Turns a Manifest into the text written as manifest.json, and recognises a finished one later.
 * json() writes each top-level key on its own line, indented by two spaces, and places each file
 * and layer on a four-space-indented line through jsonList. manifestSaysComplete matches that
 * exact layout, so changing the spacing or key order in json() can break it.
 */
#include "Manifest.h"

#include "Json.h"
#include "LayerWords.h"

namespace lvx::output {

namespace {

// A negative index means "none" (the merged image has no layer, a top-level layer has no parent),
// so any value below zero prints as null.
std::string orNull(int32_t value) {
    return value < 0 ? "null" : std::to_string(value);
}

std::string textOrNull(const std::string& text) {
    return text.empty() ? "null" : jsonString(text);
}

const char* jsonBool(bool value) {
    return value ? "true" : "false";
}

std::string fileJson(const ManifestFile& f) {
    // A file with a negative layer is the merged image, so its name and kind print as null instead
    // of the empty defaults.
    const bool merged = f.layer < 0;
    return "{\"file\": " + jsonString(f.file) + ", \"image\": \"" + f.image +
           "\", \"layer\": " + orNull(f.layer) + ", \"name\": " + (merged ? "null" : jsonString(f.name)) +
           ", \"kind\": " + (merged ? "null" : "\"" + std::string(f.kind) + "\"") +
           ", \"parent\": " + orNull(f.parent) + ", \"bounds\": " + jsonRect(f.bounds) +
           ", \"uncropped\": " + jsonRect(f.uncropped) + "}";
}

std::string layerJson(const ManifestLayer& layer) {
    const LamivexLayer& l = layer.info;
    return "{\"index\": " + std::to_string(l.index) + ", \"name\": " + jsonString(layer.name) +
           ", \"kind\": \"" + kindName(l.kind) + "\", \"parent\": " + orNull(l.parent) +
           ", \"visible\": " + jsonBool(l.visible) + ", \"opacity\": " + std::to_string(l.opacity) +
           ", \"fillOpacity\": " + std::to_string(l.fillOpacity) +
           ", \"blendMode\": " + jsonString(blendKey(l.blendMode)) +
           ", \"clipping\": " + std::to_string(l.clipping) + ", \"bounds\": " + jsonRect(l.bounds) +
           ", \"mask\": " + jsonMask(l.mask) + ", \"file\": " + textOrNull(layer.file) +
           ", \"maskFile\": " + textOrNull(layer.maskFile) + "}";
}

template <typename Entry, typename ToJson>
std::string jsonList(const std::vector<Entry>& entries, ToJson toJson) {
    // An empty list prints [] on the key's own line. Otherwise the first entry gets no comma,
    // later ones get ",\n    ", and the closing bracket returns to two-space indentation.
    if (entries.empty()) return "[]";
    std::string out = "[";
    const char* separator = "\n    ";
    for (const Entry& entry : entries) {
        out += separator + toJson(entry);
        separator = ",\n    ";
    }
    return out + "\n  ]";
}

}  // namespace

std::string Manifest::json() const {
    return "{\n  \"document\": " + jsonString(document) + ",\n  \"width\": " + std::to_string(width) +
           ",\n  \"height\": " + std::to_string(height) + ",\n  \"merged\": \"" +
           (mergedBlank ? "blank" : "stored") + "\",\n  \"composite\": " + textOrNull(composite) +
           ",\n  \"crop\": \"" + crop + "\",\n  \"complete\": " + jsonBool(complete) +
           ",\n  \"files\": " + jsonList(files, fileJson) +
           ",\n  \"layers\": " + jsonList(layers, layerJson) + "\n}\n";
}

// The opening text and trailing "}\n" must also match what json() writes, so a truncated file or
// one written by something else is not taken as complete.
bool manifestSaysComplete(std::string_view text) {
    // The keys of the top level are the only lines indented by two spaces, and a quote inside a name
    // is escaped, so this line cannot come from anywhere else.
    return text.starts_with("{\n  \"document\": ") && text.ends_with("}\n") &&
           text.find("\n  \"complete\": true,\n") != std::string_view::npos;
}

}  // namespace lvx::output
