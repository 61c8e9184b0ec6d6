// lamivex info: the document and its layer tree, as a table or as JSON (the schema is in tools/README.md).
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Document.h"
#include "ExitStatus.h"
#include "Json.h"
#include "LayerText.h"
#include "LayerWords.h"

namespace lvx::host {

namespace {

using output::blendKey;
using output::jsonMask;
using output::jsonNumber;
using output::jsonRect;
using output::jsonString;
using output::kindName;

constexpr OptionDef kOptions[] = {{"json", 0, false}, {"max-pixels", 0, true}, {"help", 'h', false}};

constexpr const char* kHelp =
    "Usage: lamivex info FILE.psd... [--json] [--max-pixels N]\n"
    "Prints the size of each document, its colour mode and bits a channel (and PSB for a large\n"
    "document), whether its stored merged image is the flattened document, and its layer tree, top-most "
    "layer first, a group's layers right after it and indented: index, bounds\n"
    "(left, top, right, bottom; right and bottom exclusive, may reach outside the canvas), visible,\n"
    "opacity (0-255), blend key ('pass' for a pass-through group), clipping, layer flags, user mask\n"
    "(none, on or off), group id, kind (pixel, group, type, shape, smartobject, fill, adjustment) and\n"
    "name (UTF-8). Visible '(yes)' is a layer that is visible itself but lies in a hidden group.\n"
    "Layer indexes count from the bottom-most layer (0); the end markers of groups are not layers.\n"
    "Several documents are printed one after the other, a blank line between them; one that cannot be\n"
    "opened is reported and the others are printed.\n\n"
    "  --json      print one JSON object instead of the table, or with several documents a JSON array\n"
    "              of them (schema: docs/program.md)\n"
    "  --max-pixels N\n"
    "              refuse a document whose canvas or any plane holds more than N pixels (default: the\n"
    "              library's, 1 gigapixel)\n"
    "  -h, --help  print this help\n\n"
    "Exit status: 0 success, 1 a document cannot be opened, 2 bad command line.\n";

const char* visibleText(const LamivexLayer& layer) {
    if (!layer.visible) return "no";
    return layer.effectiveVisible ? "yes" : "(yes)";
}

const char* modeName(int32_t mode) {
    switch (mode) {
        case LAMIVEX_MODE_BITMAP:
            return "bitmap";
        case LAMIVEX_MODE_GRAYSCALE:
            return "greyscale";
        case LAMIVEX_MODE_INDEXED:
            return "indexed";
        case LAMIVEX_MODE_RGB:
            return "RGB";
        case LAMIVEX_MODE_CMYK:
            return "CMYK";
        case LAMIVEX_MODE_MULTICHANNEL:
            return "multichannel";
        case LAMIVEX_MODE_DUOTONE:
            return "duotone";
        case LAMIVEX_MODE_LAB:
            return "Lab";
        default:
            return "unknown";
    }
}

const char* mergedText(const LamivexDocInfo& info) {
    return info.merged == LAMIVEX_MERGED_BLANK ? "blank" : "stored";
}

void printTable(const std::string& path, const Document& document) {
    const LamivexDocInfo& info = document.info();
    const auto& layers = document.layers();
    std::printf("File:   %s\n", path.c_str());
    const LamivexFormat& format = document.format();
    std::printf("Size:   %d x %d pixels\n", info.width, info.height);
    std::printf("Mode:   %s, %d bit%s a channel%s\n", modeName(format.colorMode), format.depth,
                format.depth == 1 ? "" : "s", format.version == 2 ? ", PSB (large document)" : "");
    if (info.merged == LAMIVEX_MERGED_BLANK) {
        std::printf(
            "Merged: blank: the file holds a white image in place of the flattened document (saved\n"
            "        without \"maximize compatibility\")\n");
    } else {
        std::printf("Merged: stored\n");
    }
    std::printf("Layers: %zu\n", layers.size());
    if (layers.empty()) return;
    std::printf("\n%5s %7s %7s %7s %7s  %-7s %7s  %-5s %4s %5s  %-4s %5s  %-11s  %s\n", "Index", "Left",
                "Top", "Right", "Bottom", "Visible", "Opacity", "Blend", "Clip", "Flags", "Mask", "Group",
                "Kind", "Name");
    bool hiddenByGroup = false;
    // Top-most first, as a layers panel shows them: a group's layers lie right below its index.
    for (size_t i = layers.size(); i-- > 0;) {
        const LamivexLayer& layer = layers[i].info;
        hiddenByGroup = hiddenByGroup || (layer.visible && !layer.effectiveVisible);
        // Indented at most 32 levels: a file nesting thousands of groups must not make the table quadratic.
        const std::string indent(static_cast<size_t>(std::clamp(layer.depth, 0, 32)) * 2, ' ');
        std::printf("%5d %7d %7d %7d %7d  %-7s %7d  %-5s %4d  0x%02x  %-4s %5d  %-11s  %s%s\n", layer.index,
                    layer.bounds.left, layer.bounds.top, layer.bounds.right, layer.bounds.bottom,
                    visibleText(layer), layer.opacity, blendKey(layer.blendMode).c_str(), layer.clipping,
                    static_cast<unsigned>(layer.flags), maskState(layer.mask), layer.groupId,
                    kindName(layer.kind), indent.c_str(), printableName(layers[i].name).c_str());
    }
    if (hiddenByGroup) std::printf("\n(yes): visible itself, hidden by a group above it\n");
}

std::string jsonIndexes(const std::vector<int32_t>& indexes) {
    std::string out = "[";
    for (size_t i = 0; i < indexes.size(); ++i)
        out += (i ? ", " : "") + std::to_string(indexes[i]);
    return out + "]";
}

const char* jsonBool(bool value) {
    return value ? "true" : "false";
}

void printJson(const std::string& path, const Document& document) {
    const LamivexDocInfo& info = document.info();
    const auto& layers = document.layers();
    // Each group's children, and the top level's, bottom first.
    std::vector<std::vector<int32_t>> children(layers.size());
    std::vector<int32_t> topLevel;
    for (const Layer& layer : layers) {
        const int32_t parent = layer.info.parent;
        (parent < 0 ? topLevel : children[static_cast<size_t>(parent)]).push_back(layer.info.index);
    }
    std::printf(
        "{\n  \"file\": %s,\n  \"width\": %d,\n  \"height\": %d,\n  \"channels\": %d,\n  \"version\": %d,\n"
        "  \"colorMode\": %d,\n  \"bitsPerChannel\": %d,\n  \"merged\": \"%s\",\n"
        "  \"layerCount\": %zu,\n  \"recordCount\": %d,\n  \"children\": %s,\n  \"layers\": [",
        jsonString(path).c_str(), info.width, info.height, info.channels, document.format().version,
        document.format().colorMode, document.format().depth, mergedText(info), layers.size(),
        info.recordCount, jsonIndexes(topLevel).c_str());
    const char* separator = "\n";
    for (const Layer& entry : layers) {
        const LamivexLayer& layer = entry.info;
        const std::string parent = layer.parent < 0 ? "null" : std::to_string(layer.parent);
        std::printf(
            "%s    {\"index\": %d, \"name\": %s, \"kind\": \"%s\", \"parent\": %s, \"depth\": %d, "
            "\"children\": %s, "
            "\"bounds\": %s, \"visible\": %s, \"effectiveVisible\": %s, \"opacity\": %d, \"fillOpacity\": "
            "%d, "
            "\"blendMode\": %s, \"clipping\": %d, \"flags\": %d, \"groupOpen\": %s, \"maskEnabled\": %s, "
            "\"mask\": %s, \"effects\": %s, \"vectorMask\": %s, \"layerId\": %d, \"groupId\": %d, "
            "\"record\": %d}",
            separator, layer.index, jsonString(entry.name).c_str(), kindName(layer.kind), parent.c_str(),
            layer.depth, jsonIndexes(children[static_cast<size_t>(layer.index)]).c_str(),
            jsonRect(layer.bounds).c_str(), jsonBool(layer.visible), jsonBool(layer.effectiveVisible),
            layer.opacity, layer.fillOpacity, jsonString(blendKey(layer.blendMode)).c_str(), layer.clipping,
            layer.flags, jsonBool(layer.groupOpen), jsonBool(layer.mask.present && layer.mask.enabled),
            jsonMask(layer.mask).c_str(), jsonBool(layer.features & LAMIVEX_FEATURE_EFFECTS),
            jsonBool(layer.features & LAMIVEX_FEATURE_VECTOR_MASK), layer.layerId, layer.groupId,
            layer.record);
        separator = ",\n";
    }
    std::printf("%s]\n}\n", layers.empty() ? "" : "\n  ");
}

}  // namespace

int runInfo(const std::vector<std::string>& args) {
    int status = kExitOk;
    const auto line = startCommand("info", args, kOptions, kHelp, status);
    if (!line) return status;
    if (line->operands.empty()) {
        reportUsageError("info", "no document given");
        return kExitUsage;
    }
    if (!takeMaxPixels("info", *line)) return kExitUsage;
    const bool json = line->has("json");
    const bool several = line->operands.size() > 1;
    bool first = true;
    if (json && several) std::printf("[");
    for (const std::string& path : line->operands) {
        Failure failure;
        const auto document = Document::open(path, failure);
        if (!document) {
            reportFailure(path, failure.text());
            status = kExitDocument;
            continue;
        }
        if (json) {
            // In an array, each object after a comma; its text stays as one document prints it.
            if (several) std::printf(first ? "\n" : ",\n");
            printJson(path, *document);
        } else {
            if (!first) std::printf("\n");
            printTable(path, *document);
        }
        first = false;
        std::fflush(stdout);
    }
    if (json && several) std::printf("]\n");
    return status;
}

}  // namespace lvx::host
