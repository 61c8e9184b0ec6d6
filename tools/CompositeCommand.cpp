// lamivex composite: the visible layers flattened as the document's editor draws them, written as one
// PNG file of the canvas.
#include <cstdio>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Commands.h"
#include "Document.h"
#include "ExitStatus.h"
#include "LayerSelection.h"
#include "OutputDirectory.h"
#include "PngFile.h"
#include "lvx/TemporaryFile.h"

namespace lvx::host {

namespace {

constexpr OptionDef kOptions[] = {{"output", 'o', true},   {"hide", 0, true},       {"show", 0, true},
                                  {"group", 0, true},      {"background", 0, true}, {"compression", 0, true},
                                  {"max-pixels", 0, true}, {"help", 'h', false}};

constexpr const char* kHelp =
    "Usage: lamivex composite FILE.psd [-o OUT.png] [--hide NAME|INDEX]... [--show NAME|INDEX]...\n"
    "                         [--group NAME|INDEX] [--background RRGGBB] [--compression fast|default|best]\n"
    "                         [--max-pixels N]\n"
    "Flattens the visible layers of the document as its editor does (blend modes, opacity and fill,\n"
    "clipping, groups and their masks, user masks, vector masks, fills, shapes, adjustment layers and\n"
    "layer effects drawn from what the file describes) and writes the canvas as an 8-bit PNG file, RGBA\n"
    "with straight alpha, or RGB where every pixel is opaque. Text and smart objects are drawn from their\n"
    "stored pixels: the line printed says whether the picture is exact or what it approximated.\n"
    "Layer indexes count from the bottom-most layer (0); 'lamivex info' lists them.\n\n"
    "  -o, --output OUT.png  the file to write (default: the document's name with .png, in the current\n"
    "                        directory)\n"
    "  --hide NAME|INDEX     draw this layer or group as hidden (repeatable): digits are an index,\n"
    "                        anything else a full name, which hides every layer and group of that name;\n"
    "                        a hidden group hides what it holds, a hidden base the layers clipped to it\n"
    "  --show NAME|INDEX     draw this layer or group as visible (repeatable); a layer shown inside a\n"
    "                        hidden group stays hidden with it; --hide wins over --show\n"
    "  --group NAME|INDEX    only this group's layers, composited as the group itself is drawn\n"
    "  --background RRGGBB   an opaque colour under the layers, in hexadecimal, e.g. ffffff (default:\n"
    "                        transparent)\n"
    "  --compression fast|default|best\n"
    "                        how hard to work for a smaller file: the same pixels each time\n"
    "  --max-pixels N        refuse a document whose canvas or any plane holds more than N pixels\n"
    "                        (default: the library's, 1 gigapixel)\n"
    "  -h, --help            print this help\n\n"
    "The file appears only once it is complete; an existing file of the same name is replaced.\n\n"
    "Exit status: 0 success, 1 the document cannot be opened, 2 bad command line or no such layer or\n"
    "group, 3 the output file cannot be written, 4 a layer failed to decode (nothing is written).\n";

// "RRGGBB", with or without a leading '#'.
bool parseColour(std::string text, uint8_t rgb[3]) {
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    if (text.size() != 6) return false;
    for (int i = 0; i < 3; ++i) {
        unsigned value = 0;
        for (const char c : text.substr(static_cast<size_t>(i) * 2, 2)) {
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) return false;
            value = value * 16 + static_cast<unsigned>(digit);
        }
        rgb[i] = static_cast<uint8_t>(value);
    }
    return true;
}

// Every layer the values of a repeatable option name; false with the problem reported.
bool findAll(const std::string& path, const std::vector<Layer>& layers,
             const std::vector<std::string>& values, std::vector<int32_t>& indexes) {
    for (const std::string& value : values) {
        std::string error;
        const auto found = findLayers(layers, value, error);
        if (!found) {
            reportFailure(path, error);
            return false;
        }
        indexes.insert(indexes.end(), found->begin(), found->end());
    }
    return true;
}

// The one group --group names; -1 with the problem reported when it names none, a layer, or several.
int32_t findGroup(const std::string& path, const std::vector<Layer>& layers, const std::string& value) {
    std::string error;
    const auto found = findLayers(layers, value, error);
    if (!found) {
        reportFailure(path, error);
        return -1;
    }
    std::vector<int32_t> groups;
    for (const int32_t index : *found) {
        if (layers[static_cast<size_t>(index)].isGroup()) groups.push_back(index);
    }
    if (groups.size() == 1) return groups[0];
    if (groups.empty()) {
        reportFailure(path, "'" + value + "' is not a group");
    } else {
        std::string list;
        for (const int32_t index : groups)
            list += (list.empty() ? "" : ", ") + std::to_string(index);
        reportFailure(path, std::to_string(groups.size()) + " groups are named \"" + value + "\" (" + list +
                                "): give one's index");
    }
    return -1;
}

}  // namespace

int runComposite(const std::vector<std::string>& args) {
    int status = kExitOk;
    const auto line = startCommand("composite", args, kOptions, kHelp, status);
    if (!line) return status;
    const auto compression = parsePngCompression(line->value("compression", "default"));
    if (!compression) {
        reportUsageError("composite", "--compression takes fast, default or best, not '" +
                                          line->value("compression") + "'");
        return kExitUsage;
    }
    if (!takeMaxPixels("composite", *line)) return kExitUsage;
    CompositeChoice choice;
    if (line->has("background")) {
        choice.opaque = parseColour(line->value("background"), choice.background);
        if (!choice.opaque) {
            reportUsageError("composite", "--background takes a colour as RRGGBB in hexadecimal, not '" +
                                              line->value("background") + "'");
            return kExitUsage;
        }
    }

    const auto document = Document::openOperand("composite", *line, status);
    if (!document) return status;
    const std::string& path = line->operands[0];
    if (!findAll(path, document->layers(), line->values("hide"), choice.hide) ||
        !findAll(path, document->layers(), line->values("show"), choice.show))
        return kExitUsage;
    if (line->has("group")) {
        choice.group = findGroup(path, document->layers(), line->value("group"));
        if (choice.group < 0) return kExitUsage;
    }

    Image image;
    std::string summary;
    Failure failure;
    if (!document->composite(choice, image, summary, failure)) {
        reportFailure(path, failure.text());
        return kExitDecode;
    }
    const std::string output = line->value("output", defaultOutputDirectory(path) + ".png");
    lvx::TemporaryFile::removeAllOnInterrupt();  // an interrupted write leaves no temporary file
    if (const std::string problem = writePngFile(output, image, *compression, false); !problem.empty()) {
        reportFailure(output, "cannot write the PNG file: " + problem);
        return kExitOutput;
    }
    std::printf("%s: %lld x %lld, %s\n", output.c_str(), static_cast<long long>(image.width()),
                static_cast<long long>(image.height()), summary.c_str());
    return kExitOk;
}

}  // namespace lvx::host
