// lamivex extract: the merged image, the layers and their masks as PNG files, with a manifest, for any
// number of documents and folders; the options and their checks. The work is BatchExtraction's.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BatchExtraction.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Document.h"
#include "DocumentList.h"
#include "ExitStatus.h"
#include "LayerSelection.h"
#include "PngFile.h"

namespace lvx::host {

namespace {

constexpr OptionDef kOptions[] = {{"output", 'o', true},    {"recursive", 'r', false},
                                  {"jobs", 'j', true},      {"skip-done", 0, false},
                                  {"crop", 0, true},        {"layers", 0, true},
                                  {"layer", 0, true},       {"masks", 0, false},
                                  {"rendered", 0, false},   {"depth", 0, true},
                                  {"color", 0, true},       {"max-pixels", 0, true},
                                  {"compression", 0, true}, {"composite-if-blank", 0, false},
                                  {"quiet", 'q', false},    {"help", 'h', false}};

constexpr const char* kHelp =
    "Usage: lamivex extract FILE.psd|FOLDER... [-o DIR] [--recursive] [--jobs N] [--skip-done]\n"
    "                       [--crop none|canvas|visible] [--layers LIST] [--layer NAME|INDEX]... [--masks]\n"
    "                       [--rendered] [--compression fast|default|best] [--composite-if-blank]\n"
    "                       [--depth 8|16] [--color stored|managed] [--max-pixels N] [--quiet]\n"
    "Writes the merged image as merged.png and each layer as layer-NNN-NAME.png (NNN the layer index,\n"
    "NAME the layer's name made safe for any file system), as RGBA PNG files with straight alpha, or RGB\n"
    "where every pixel is opaque, and manifest.json, which gives each file's layer, name, kind and\n"
    "place on the canvas. Layer opacity, visibility and blend mode are not applied; an enabled layer mask\n"
    "is. Groups have no pixels of their own and get no file; choosing a group chooses its layers.\n"
    "Layer indexes count from the bottom-most layer (0); the end markers of groups are not layers.\n\n"
    "  -o, --output DIR  write into DIR, created if missing (default: the document's name without its\n"
    "                    extension, in the current directory); with several documents or a folder, each\n"
    "                    document goes into a folder of its name without its extension inside DIR\n"
    "                    (default: the current directory; a folder needs -o), a folder's documents into\n"
    "                    a copy of its tree: FOLDER/2019/a.psd into DIR/FOLDER/2019/a/\n"
    "  -r, --recursive   also take the documents in a folder's subfolders (a folder gives its files\n"
    "                    named *.psd or *.psb in any case; names starting with '.' are skipped)\n"
    "  -j, --jobs N      work on up to N documents at once, with at most N threads decoding or encoding\n"
    "                    at one time: N processors (default: every processor; 1 to 256)\n"
    "  --skip-done       leave out each document whose folder holds a complete manifest.json written\n"
    "                    after the document last changed: run the same command again after an\n"
    "                    interruption to finish the rest\n"
    "  --crop none       keep each image's own rectangle, also where a layer reaches outside the canvas\n"
    "                    (default)\n"
    "  --crop canvas     cut each image to the document's canvas\n"
    "  --crop visible    cut to the canvas, then trim to the pixels with alpha above 1 (kept as it is\n"
    "                    when those span fewer than two columns or rows)\n"
    "  --layers LIST     only these images: layer indexes and ranges, and 'merged' for the merged image,\n"
    "                    separated by commas, e.g. 'merged,0,3-5' (default: the merged image and every\n"
    "                    layer)\n"
    "  --layer NAME|INDEX\n"
    "                    only this layer (repeatable; with --layers, both are written): digits are an\n"
    "                    index, anything else a full layer name, which chooses every layer of that name\n"
    "  --masks           also write each chosen layer's user mask as mask-NNN-NAME.png, a grey picture of\n"
    "                    the mask's own rectangle (cut to the canvas by --crop canvas and visible)\n"
    "  --rendered        write each layer as it looks in the document, alone on transparency: its pixels,\n"
    "                    or its shape or fill drawn from what the file describes, with its masks, vector\n"
    "                    mask, effects, opacity and fill opacity, over the part of the canvas it can\n"
    "                    change (its blend mode, visibility and clipping base do not matter)\n"
    "  --compression fast|default|best\n"
    "                    how hard to work for smaller files: the same pixels each time; 'default' is\n"
    "                    quick at a size close to common tools', 'best' several times slower\n"
    "  --composite-if-blank\n"
    "                    where the document's stored merged image is blank (a white stand-in, saved\n"
    "                    with maximize compatibility off), write the composite of the visible layers on\n"
    "                    transparency as merged.png instead; a line says so, and the manifest's\n"
    "                    'composite' gives the compositor's words (exact, or what it approximates)\n"
    "  --depth 8|16      16: the layers and merged image of 16- and 32-bit documents as 16-bit PNG files\n"
    "                    (default 8; masks, --rendered and the composite stay 8-bit)\n"
    "  --color stored    RGB documents' colours as stored; other modes converted to RGB through their\n"
    "                    embedded profile (default)\n"
    "  --color managed   every document through its embedded profile to sRGB, RGB ones too\n"
    "  --max-pixels N    refuse a document whose canvas or any plane holds more than N pixels, before\n"
    "                    anything is allocated for it (default: the library's, 1 gigapixel)\n"
    "  -q, --quiet       no progress bar (it is shown only on a terminal, for work that takes a while)\n"
    "                    and no summary\n"
    "  -h, --help        print this help\n\n"
    "An image with no pixels (a zero-area layer, or one cut away entirely by --crop) gets no file.\n"
    "Existing files of the same names are replaced; each file appears only once it is complete, and\n"
    "manifest.json last, once the whole document is written. A document that cannot be opened creates\n"
    "nothing; the other documents are still written. With several documents, a summary ends the run on\n"
    "standard output: the documents done, refused (with the reason) and failed (with the problem).\n"
    "One run at a time writes into a folder: a run finding another one writing into a document's folder\n"
    "leaves that document alone (its lock is the file .lamivex-lock there, which ends with its process).\n"
    "Interrupted (Ctrl+C), extract finishes the files being written and stops; the documents not\n"
    "finished have no manifest.json. A second interruption stops at once. No temporary file is left.\n\n"
    "Exit status: 0 success, 1 a document cannot be opened, 2 bad command line or no such layer (nothing\n"
    "is written), 3 an output file cannot be written (the others were written), 4 some images failed to\n"
    "decode (the others were written), 6 another run is writing into a document's output folder (that\n"
    "document was left alone, its folder untouched). With several failures, the first of 1, 6, 3, 4 that\n"
    "applies. An interrupted run ends as the interruption ends a program (128 + the signal's number in a\n"
    "shell).\n";

std::optional<int32_t> parseCrop(const std::string& text) {
    if (text == "none") return LAMIVEX_CROP_NONE;
    if (text == "canvas") return LAMIVEX_CROP_CANVAS;
    if (text == "visible") return LAMIVEX_CROP_VISIBLE;
    return std::nullopt;
}

std::optional<unsigned> parseJobs(const std::string& text) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned jobs = static_cast<unsigned>(std::stoul(text));
    if (jobs < 1 || jobs > kMaxJobs) return std::nullopt;
    return jobs;
}

}  // namespace

int runExtract(const std::vector<std::string>& args) {
    int status = kExitOk;
    const auto line = startCommand("extract", args, kOptions, kHelp, status);
    if (!line) return status;
    if (line->operands.empty()) {
        reportUsageError("extract", "no document given");
        return kExitUsage;
    }
    ExtractSettings settings;
    const auto crop = parseCrop(line->value("crop", "none"));
    if (!crop) {
        reportUsageError("extract",
                         "--crop takes none, canvas or visible, not '" + line->value("crop") + "'");
        return kExitUsage;
    }
    settings.crop = *crop;
    const auto compression = parsePngCompression(line->value("compression", "default"));
    if (!compression) {
        reportUsageError(
            "extract", "--compression takes fast, default or best, not '" + line->value("compression") + "'");
        return kExitUsage;
    }
    settings.compression = *compression;
    settings.jobs = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxJobs);
    if (line->has("jobs")) {
        const auto jobs = parseJobs(line->value("jobs"));
        if (!jobs) {
            reportUsageError("extract", "--jobs takes a number from 1 to " + std::to_string(kMaxJobs) +
                                            ", not '" + line->value("jobs") + "'");
            return kExitUsage;
        }
        settings.jobs = *jobs;
    }
    if (line->has("layers") || line->has("layer")) {
        settings.selection = LayerSelection{};
        if (line->has("layers")) {
            std::string error;
            auto parsed = LayerSelection::parse(line->value("layers"), error);
            if (!parsed) {
                reportUsageError("extract", "--layers: " + error);
                return kExitUsage;
            }
            settings.selection.add(*parsed);
        }
        for (const std::string& value : line->values("layer"))
            settings.selection.addLayer(value);
    }
    const std::string depth = line->value("depth", "8");
    if (depth != "8" && depth != "16") {
        reportUsageError("extract", "--depth takes 8 or 16, not '" + depth + "'");
        return kExitUsage;
    }
    settings.depth16 = depth == "16";
    const std::string color = line->value("color", "stored");
    if (color != "stored" && color != "managed") {
        reportUsageError("extract", "--color takes stored or managed, not '" + color + "'");
        return kExitUsage;
    }
    settings.colorManaged = color == "managed";
    if (!takeMaxPixels("extract", *line)) return kExitUsage;
    settings.masks = line->has("masks");
    settings.rendered = line->has("rendered");
    settings.skipDone = line->has("skip-done");
    settings.compositeIfBlank = line->has("composite-if-blank");
    settings.quiet = line->has("quiet");
    settings.terminal = ::isatty(STDERR_FILENO) != 0;

    const std::optional<std::string> output =
        line->has("output") ? std::optional<std::string>(line->value("output")) : std::nullopt;
    DocumentList list = listDocuments(line->operands, output, line->has("recursive"));
    if (list.hasFolder && !output) {
        // The folder's own name in the current directory is usually the folder itself.
        reportUsageError("extract", "a folder needs -o DIR");
        return kExitUsage;
    }
    BatchExtraction extraction(std::move(settings), std::move(list));
    return extraction.run();
}

}  // namespace lvx::host
