// Opening a document for the document interface, describing it, decoding its images, and the words of
// every failure.
#include "document/PsdDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "composite/CompositeReport.h"
#include "composite/Compositor.h"
#include "decode/PixelMath.h"
#include "lvx/FileApi.h"

namespace {

constexpr uint32_t kHardDimensionLimit = 30001;

[[noreturn]] void Fail(int32_t code, std::string message) {
    throw DocumentFailure{code, std::move(message)};
}

const char* ColourModeName(uint16_t mode) {
    switch (mode) {
        case 0:
            return "bitmap";
        case 1:
            return "greyscale";
        case 2:
            return "indexed colour";
        case 4:
            return "CMYK";
        case 7:
            return "multichannel";
        case 8:
            return "duotone";
        case 9:
            return "Lab";
        default:
            return nullptr;
    }
}

// What a file that is not a PSD file looks like, from its first bytes, for the message.
const char* Looks(const uint8_t* p, uint64_t n) {
    auto starts = [&](const char* magic, size_t m) { return n >= m && std::memcmp(p, magic, m) == 0; };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return "a PNG image";
    if (starts("\xFF\xD8\xFF", 3)) return "a JPEG image";
    if (starts("GIF8", 4)) return "a GIF image";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "a TIFF image";
    if (starts("PK\x03\x04", 4)) return "a ZIP archive";
    if (starts("%PDF", 4)) return "a PDF document";
    const uint64_t probe = std::min<uint64_t>(n, 512);
    uint64_t printable = 0;
    for (uint64_t i = 0; i < probe; ++i)
        printable +=
            (p[i] >= 0x20 && p[i] < 0x7F) || p[i] == '\n' || p[i] == '\r' || p[i] == '\t' || p[i] >= 0x80;
    if (probe != 0 && printable == probe) return "text";
    return nullptr;
}

// The header tests, ahead of everything else so that a file that is not what this library reads is
// told so plainly, whatever else is wrong with it.
void CheckHeader(const CZanReader& reader, int32_t maxDimension) {
    const uint64_t n = reader.Size();
    const uint8_t* p = reader.Start();
    if (n == 0) Fail(LAMIVEX_NOT_PSD, "not a PSD file: it is empty");
    if (n < 4 || std::memcmp(p, "8BPS", 4) != 0) {
        const char* looks = Looks(p, n);
        Fail(LAMIVEX_NOT_PSD,
             looks ? std::string("not a PSD file: it looks like ") + looks : "not a PSD file");
    }
    CZanBytes header;
    if (!reader.TakeAt(0, 26, header))
        Fail(LAMIVEX_OUT_OF_FILE, "the file ends at byte " + std::to_string(n) + " inside the file header");
    const uint16_t version = header.Be16(4);
    if (version == 2) Fail(LAMIVEX_PSB, "a PSB (large document) file: only PSD files (version 1) are read");
    if (version != 1) Fail(LAMIVEX_BAD_HEADER, "unknown PSD version " + std::to_string(version));
    const uint16_t channels = header.Be16(12);
    if (channels >= 24)
        Fail(LAMIVEX_BAD_HEADER,
             "the merged image has " + std::to_string(channels) + " channels: at most 23 are read");
    const uint32_t height = header.Be32(14), width = header.Be32(18);
    const uint32_t limit = std::min(static_cast<uint32_t>(maxDimension), kHardDimensionLimit);
    if (width > limit || height > limit)
        Fail(LAMIVEX_TOO_LARGE, "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels: at most " + std::to_string(limit) + " a side are read");
    const uint16_t depth = header.Be16(22);
    if (depth != 8)
        Fail(LAMIVEX_NOT_8BIT, std::to_string(depth) + (depth == 1 ? " bit" : " bits") +
                                   " per channel: only 8-bit documents are read");
    const uint16_t mode = header.Be16(24);
    if (mode != 3) {
        const char* name = ColourModeName(mode);
        Fail(LAMIVEX_NOT_RGB,
             (name ? std::string("colour mode ") + name : "colour mode " + std::to_string(mode)) +
                 ": only RGB documents are read");
    }
}

// Why a path cannot be opened, in words.
std::string FileProblem(const std::filesystem::path& p) {
    std::error_code error;
    const auto status = std::filesystem::status(p, error);
    if (!std::filesystem::exists(status)) return "cannot open the file: no such file";
    if (std::filesystem::is_directory(status)) return "cannot open the file: it is a directory";
    const auto size = std::filesystem::file_size(p, error);
    if (!error && size >= (uint64_t{1} << 32)) return "cannot open the file: it is 4 GiB or larger";
    return "cannot open the file: no permission to read it, or another program holds it";
}

}  // namespace

std::unique_ptr<LamivexDoc> LamivexDoc::OpenFile(const char* path, const OpenLimits& limits) {
    const lvx::HANDLE handle = lvx::CreateFileUtf8(path, lvx::GENERIC_READ, lvx::FILE_SHARE_READ, nullptr,
                                                   lvx::OPEN_EXISTING, lvx::FILE_ATTRIBUTE_NORMAL, nullptr);
    return OpenHandle(handle, std::filesystem::u8path(path), limits);
}

std::unique_ptr<LamivexDoc> LamivexDoc::OpenHandle(lvx::HANDLE handle, const std::filesystem::path& path,
                                                   const OpenLimits& limits) {
    std::unique_ptr<LamivexDoc> doc(new LamivexDoc);
    try {
        doc->file.emplace(handle);
        doc->mapping.emplace(doc->file->handle);
    } catch (const CZanFileException&) {
        // An empty file cannot be mapped, but it is what it is from memory too: no PSD file.
        std::error_code error;
        if (doc->file && std::filesystem::file_size(path, error) == 0 && !error)
            Fail(LAMIVEX_NOT_PSD, "not a PSD file: it is empty");
        Fail(LAMIVEX_FILE_ERROR, FileProblem(path));
    }
    doc->Parse(doc->mapping->view, doc->mapping->size, limits);
    return doc;
}

std::unique_ptr<LamivexDoc> LamivexDoc::OpenMemory(const uint8_t* data, uint64_t size, const OpenLimits& limits) {
    std::unique_ptr<LamivexDoc> doc(new LamivexDoc);
    doc->Parse(data, size, limits);
    return doc;
}

void LamivexDoc::Parse(const uint8_t* data, uint64_t size, const OpenLimits& limits) {
    const int32_t maxDimension = limits.maxDimension;
    const uint64_t budget = std::min<uint64_t>(limits.maxPixels, LAMIVEX_MAX_PLANE_AREA);
    CheckHeader(CZanReader(data, size), maxDimension);
    // Every offset of the format is 32-bit: a larger document would hide bytes from the bounds checks.
    if (size >= (uint64_t{1} << 32))
        Fail(LAMIVEX_FILE_ERROR, "the document is 4 GiB or larger: every offset of a PSD file is 32-bit");
    core = std::make_unique<CLamivex>(data, size, scratch);
    try {
        core->Parse(maxDimension, budget);
    } catch (const CLamivex::CException& e) {
        // The core is kept until here: the records it read so far name the layer.
        const std::string layer = e.layer >= 0 ? DescribeRecord(e.layer) : std::string();
        std::string message;
        switch (e.code) {
            case LAMIVEX_OUT_OF_FILE:
                if (e.end != 0) {
                    message = "the file ends at byte " + std::to_string(size) + " inside " + e.part;
                    if (!layer.empty()) message += " of " + layer;
                } else {
                    message = std::string("damaged document: ") + e.part;
                    if (!layer.empty()) message += " in " + layer;
                }
                break;
            case LAMIVEX_COMPRESSION:
                message =
                    layer + (e.value == 2 || e.value == 3
                                 ? " has a ZIP-compressed channel: only raw and run-length data are read"
                                 : " has a channel of unknown compression " + std::to_string(e.value));
                break;
            case LAMIVEX_PLANE_TOO_LARGE:
                message = (layer.empty() ? std::string(e.part) : std::string(e.part) + " of " + layer) + " has " +
                          std::to_string(e.end) + " pixels, more than the pixel budget of " +
                          std::to_string(budget);
                break;
            default:
                message = e.part != nullptr ? e.part : LamivexDoc_ResultText(e.code);
        }
        Fail(e.code, message);
    }
    CheckMergedImageLength(size);
    layers = BuildLayerTree(core->Layers());
}

// The fewest bytes that can hold a merged image of the header's size: raw data stores every sample;
// run-length data its table of row counts and at least two bytes for every 128 bytes of a row; ZIP data
// no less than deflate's best ratio, 1032 to 1. A file shorter than that cannot hold the canvas it
// claims, and is refused before anything is allocated for that canvas.
void LamivexDoc::CheckMergedImageLength(uint64_t size) const {
    const PsdHeader& h = core->Header();
    const uint64_t rowBytes = h.depth == 1 ? (uint64_t{h.width} + 7) / 8 : uint64_t{h.width} * (h.depth / 8);
    const uint64_t samples = rowBytes * h.height * h.channelCount;
    const uint64_t at = core->OffsetOf(core->MergedImageData());
    CZanBytes code;
    if (samples == 0) return;
    uint64_t least = samples;
    switch (core->Reader().TakeAt(at, 2, code) ? code.Be16(0) : 0) {
        case 0:
            break;
        case 1:
            least = uint64_t{h.height} * h.channelCount * (2 + 2 * ((rowBytes + 127) / 128));
            break;
        default:
            least = samples / 1032;
    }
    if (size - at < 2 + least)
        Fail(LAMIVEX_OUT_OF_FILE, "the file ends at byte " + std::to_string(size) +
                                      " inside the merged image data (" + std::to_string(h.width) + " x " +
                                      std::to_string(h.height) + " pixels in " + std::to_string(h.channelCount) +
                                      " channels need a file of at least " + std::to_string(at + 2 + least) +
                                      " bytes)");
}

std::string LamivexDoc::DescribeRecord(int32_t r) const {
    const auto& records = core->Layers();
    if (r < 0 || static_cast<size_t>(r) >= records.size()) return {};
    const LayerRecord& record = records[static_cast<size_t>(r)];
    const int32_t index = TreeIndexOfRecord(records, r);
    std::string text = index >= 0 ? "layer " + std::to_string(index) : "the end marker of a group";
    // A record still being read may have no name yet.
    if (index >= 0 && record.pascalName.Data() != nullptr) text += " \"" + LayerName(record) + "\"";
    return text;
}

LamivexDocInfo LamivexDoc::Info() const {
    const PsdHeader& header = core->Header();
    LamivexDocInfo info{};
    info.width = static_cast<int32_t>(header.width);
    info.height = static_cast<int32_t>(header.height);
    info.channels = header.channelCount;
    info.layerCount = LayerCount();
    info.recordCount = core->GetLayerCount();
    info.merged = core->HasRealMergedImage() ? LAMIVEX_MERGED_STORED : LAMIVEX_MERGED_BLANK;
    return info;
}

int32_t LamivexDoc::Layer(int32_t index, LamivexLayer& out) const {
    if (index < 0 || index >= LayerCount()) return LAMIVEX_BAD_INDEX;
    const TreeLayer& layer = layers[static_cast<size_t>(index)];
    out = layer.info;
    out.name = layer.name.c_str();
    return LAMIVEX_OK;
}

namespace {

// Runs one decode of the core and turns its failures into the document interface's.
template <typename Decode>
void Decoding(const LamivexDoc& doc, int32_t record, Decode decode) {
    try {
        decode();
    } catch (const CZanPsdDecomp::CZanPsdDecompException&) {
        throw DocumentFailure{LAMIVEX_CORRUPT_RLE,
                              (record >= 0 ? doc.DescribeRecord(record) : "the merged image") +
                                  std::string(": corrupt run-length data")};
    } catch (const CLamivex::CException& e) {
        const std::string where = record >= 0 ? doc.DescribeRecord(record) : "the merged image";
        if (e.code == LAMIVEX_UNSUPPORTED)
            throw DocumentFailure{LAMIVEX_BUFFER_TOO_SMALL, where + ": the buffer is smaller than the mask"};
        throw DocumentFailure{e.code, where + ": " + (e.part ? e.part : LamivexDoc_ResultText(e.code))};
    }
}

PixelLayout LayoutOf(uint32_t options) {
    return PixelLayout{(options & LAMIVEX_BGRA) == 0, (options & LAMIVEX_IGNORE_MASK) != 0};
}

// The bytes an image of rect takes, which the core is given as the buffer's size: nothing beyond the
// image is touched. Planes were limited to LAMIVEX_MAX_PLANE_AREA pixels at open, so this fits 32 bits.
uint32_t ImageBytes(const lvx::RECT& rect, uint64_t size, const std::string& where) {
    const uint64_t needed = static_cast<uint64_t>(Area(rect)) * 4;
    if (size < needed)
        throw DocumentFailure{LAMIVEX_BUFFER_TOO_SMALL, where + ": the buffer holds " + std::to_string(size) +
                                                            " bytes, the image needs " +
                                                            std::to_string(needed)};
    return static_cast<uint32_t>(needed);
}

}  // namespace

void LamivexDoc::DecodeLayer(int32_t index, uint32_t options, uint8_t* pixels, uint64_t size,
                             lvx::RECT& rect) {
    const int32_t record = RecordOf(index);
    const uint32_t bytes =
        ImageBytes(core->Layers()[static_cast<size_t>(record)].bounds, size, DescribeRecord(record));
    Decoding(*this, record, [&] { core->GetImage(record, pixels, bytes, &rect, LayoutOf(options)); });
}

void LamivexDoc::DecodeMask(int32_t index, uint8_t* pixels, uint64_t size, lvx::RECT& rect) {
    const int32_t record = RecordOf(index);
    Decoding(*this, record, [&] {
        core->GetMask(record, pixels, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)), &rect);
    });
}

void LamivexDoc::DecodeMerged(uint32_t options, uint8_t* pixels, uint64_t size, lvx::RECT& rect) {
    const PsdHeader& header = core->Header();
    const lvx::RECT canvas{0, 0, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height)};
    const uint32_t bytes = ImageBytes(canvas, size, "the merged image");
    Decoding(*this, -1, [&] { core->GetImage(-1, pixels, bytes, &rect, LayoutOf(options)); });
}

void LamivexDoc::Composite(const LamivexCompositeOptions& options, uint8_t* pixels, uint64_t size,
                           lvx::RECT& rect, LamivexCompositeReport& report, int64_t scratchBytes) {
    const auto checkIndex = [&](int32_t index, const char* what) {
        if (index < 0 || index >= LayerCount())
            Fail(LAMIVEX_BAD_INDEX, std::string(what) + ": no layer " + std::to_string(index) +
                                        ": the document has " + std::to_string(LayerCount()) + " layers");
    };
    for (int32_t i = 0; i < options.hideCount; ++i)
        checkIndex(options.hide[i], "hide");
    for (int32_t i = 0; i < options.showCount; ++i)
        checkIndex(options.show[i], "show");
    if ((options.flags & LAMIVEX_COMPOSITE_GROUP) != 0) {
        checkIndex(options.group, "group");
        const TreeLayer& group = layers[static_cast<size_t>(options.group)];
        if (group.info.kind != LAMIVEX_KIND_GROUP)
            Fail(LAMIVEX_INVALID_ARGUMENT,
                 "layer " + std::to_string(options.group) + " \"" + group.name + "\" is not a group");
    }
    // Each level of groups holds a buffer and a frame of the walk: dividers nested deeper than any
    // application nests groups are damage, and must not exhaust the stack or memory.
    for (const TreeLayer& layer : layers)
        if (layer.info.depth > LAMIVEX_MAX_GROUP_DEPTH)
            Fail(LAMIVEX_NESTED_TOO_DEEP, "groups nested " + std::to_string(layer.info.depth) +
                                              " deep: at most " + std::to_string(LAMIVEX_MAX_GROUP_DEPTH) +
                                              " levels are composited");
    const PsdHeader& header = core->Header();
    const lvx::RECT canvas{0, 0, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height)};
    const uint32_t bytes = ImageBytes(canvas, size, "the composite");
    report = LamivexCompositeReport{};
    if (layers.empty()) {
        // A document without layers is its stored image: opaque, as Photoshop keeps a flattened
        // document (a further channel is a saved selection, not transparency).
        Decoding(*this, -1,
                 [&] { core->GetImage(-1, pixels, bytes, &rect, LayoutOf(options.flags & LAMIVEX_BGRA)); });
        for (uint64_t i = 3; i < uint64_t{bytes}; i += 4)
            pixels[i] = 255;
        std::snprintf(report.summary, sizeof report.summary, "%s",
                      "exact: the document has no layers: its stored image is its composite");
        rect = canvas;
        return;
    }
    Compositor compositor(*core, layers, options, [this](int32_t r) { return DescribeRecord(r); });
    compositor.Run(pixels, report, scratchBytes);
    WriteCompositeSummary(report, compositor.Notes());
    rect = canvas;
}

int32_t LamivexDoc::RecordOf(int32_t index) const {
    if (index < 0 || index >= LayerCount())
        Fail(LAMIVEX_BAD_INDEX, "no layer " + std::to_string(index) + ": the document has " +
                                    std::to_string(LayerCount()) + " layers");
    return layers[static_cast<size_t>(index)].info.record;
}
