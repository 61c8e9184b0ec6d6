// Opening a document for the document interface, describing it, decoding its images, and the words of
// every failure.
#include "document/PsdDocument.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <system_error>

#include "composite/CompositeReport.h"
#include "composite/CompositeRows.h"
#include "composite/Compositor.h"
#include "decode/NativeSamples.h"
#include "decode/PixelMath.h"
#include "document/ConvertedImage.h"
#include "format/Parser.h"
#include "format/Resources.h"
#include "lvx/FileApi.h"

namespace {

// The largest side of a PSD file (30000, and 30001 as the eight exports accept) and of a PSB file.
constexpr uint32_t kPsdDimensionLimit = 30001;
constexpr uint32_t kPsbDimensionLimit = 300000;
// The most channels a document has.
constexpr uint16_t kMaxChannels = 56;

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
        case 3:
            return "RGB";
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
    if (version != 1 && version != 2)
        Fail(LAMIVEX_BAD_HEADER, "unknown PSD version " + std::to_string(version));
    const uint16_t channels = header.Be16(12);
    if (channels > kMaxChannels)
        Fail(LAMIVEX_BAD_HEADER, "the merged image has " + std::to_string(channels) + " channels: at most " +
                                     std::to_string(kMaxChannels) + " are read");
    const uint32_t height = header.Be32(14), width = header.Be32(18);
    const uint32_t limit =
        std::min(static_cast<uint32_t>(maxDimension), version == 2 ? kPsbDimensionLimit : kPsdDimensionLimit);
    if (width > limit || height > limit)
        Fail(LAMIVEX_TOO_LARGE, "the image is " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels: at most " + std::to_string(limit) + " a side are read");
    const uint16_t depth = header.Be16(22);
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        Fail(LAMIVEX_NOT_8BIT, std::to_string(depth) + " bits per channel: 1, 8, 16 and 32 are read");
    const uint16_t mode = header.Be16(24);
    if (ColourModeName(mode) == nullptr)
        Fail(LAMIVEX_NOT_RGB, "colour mode " + std::to_string(mode) + ": no such mode");
}

// Why a path cannot be opened, in words.
std::string FileProblem(const std::filesystem::path& p) {
    std::error_code error;
    const auto status = std::filesystem::status(p, error);
    if (!std::filesystem::exists(status)) return "cannot open the file: no such file";
    if (std::filesystem::is_directory(status)) return "cannot open the file: it is a directory";
    const auto size = std::filesystem::file_size(p, error);
    if (!error && size >= (uint64_t{1} << 32)) return "cannot open the file: it is 4 GiB or larger";
    // The system let us read it if a plain open succeeds now: what refused was a writer's claim (on
    // Windows any program's; on Linux that of a program opening through this library).
    if (std::ifstream(p, std::ios::binary).is_open())
        return "cannot open the file: another program holds it open for writing";
    return "cannot open the file: no permission to read it";
}

}  // namespace

void LamivexDoc::OpenHandle(lvx::HANDLE handle, const std::filesystem::path& path, const OpenLimits& limits) {
    try {
        file.emplace(handle);
        mapping.emplace(file->handle);
    } catch (const CZanFileException&) {
        // An empty file cannot be mapped, but it is what it is from memory too: no PSD file.
        std::error_code error;
        if (file && std::filesystem::file_size(path, error) == 0 && !error)
            Fail(LAMIVEX_NOT_PSD, "not a PSD file: it is empty");
        Fail(LAMIVEX_FILE_ERROR, FileProblem(path));
    }
    this->path = path;
    try {
        Parse(mapping->view, mapping->size, limits);
    } catch (...) {
        CheckFile("");
        throw;
    }
    CheckFile("");
}

void LamivexDoc::CheckFile(const std::string& where) const {
    fileChanged = fileChanged || (mapping && mapping->Lost(file->handle));
    if (!fileChanged) return;
    lvx::DWORD high = 0;
    const lvx::DWORD low = lvx::GetFileSize(file->handle, &high);
    const std::string now = low == lvx::INVALID_FILE_SIZE && high == 0
                                ? "cannot be measured now"
                                : "is " + std::to_string(uint64_t{high} << 32 | low) + " bytes now";
    const std::u8string name = path.filename().u8string();
    Fail(LAMIVEX_OUT_OF_FILE,
         (where.empty() ? std::string() : where + ": ") +
             "the file changed while it was read: " + std::string(name.begin(), name.end()) + " was " +
             std::to_string(mapping->size) + " bytes when opened and " + now);
}

void LamivexDoc::OpenMemory(const uint8_t* data, uint64_t size, const OpenLimits& limits) {
    Parse(data, size, limits);
}

void LamivexDoc::Parse(const uint8_t* data, uint64_t size, const OpenLimits& limits) {
    psd.reader = CZanReader(data, size);
    CheckHeader(psd.reader, limits.maxDimension);
    ParseRules rules;
    rules.maxDimension = limits.maxDimension;
    rules.maxPixels = std::min<uint64_t>(limits.maxPixels, LAMIVEX_MAX_PLANE_AREA);
    ParsePsd(psd, rules);
    CheckMergedImageLength();
    inflater = std::make_unique<LibdeflateInflater>();
    decoder = std::make_unique<ImageDecoder>(psd, CZanPsdDecomp(scratch), ChannelPositions::kStoredLengths,
                                             inflater.get());
    layers = BuildLayerTree(psd.layers);
    mergedTransparency = MergedTransparency(psd);
    channelNames = ExtraChannelNames(psd);
    spot = SpotChannels(psd);
}

// The fewest bytes that can hold a merged image of the header's size: raw data stores every sample;
// run-length data its table of row counts and at least two bytes for every 128 bytes of a row; ZIP data
// no less than deflate's best ratio, 1032 to 1. A file shorter than that cannot hold the canvas it
// claims, and is refused before anything is allocated for that canvas.
void LamivexDoc::CheckMergedImageLength() const {
    const PsdHeader& h = psd.header;
    const uint64_t size = Size(), at = psd.mergedAt;
    const uint64_t rowBytes = StoredRowBytes(h.width, h.depth);
    const uint64_t samples = rowBytes * h.height * h.channelCount;
    if (samples == 0) return;
    const uint64_t counts = psd.Large() ? 4 : 2;
    CZanBytes code;
    uint64_t least = samples;
    switch (psd.reader.TakeAt(at, 2, code) ? code.Be16(0) : 0) {
        case 0:
            break;
        case 1:
            least = uint64_t{h.height} * h.channelCount * (counts + 2 * ((rowBytes + 127) / 128));
            break;
        default:
            least = samples / 1032;
    }
    if (size - at < 2 + least)
        Fail(LAMIVEX_OUT_OF_FILE, "the file ends at byte " + std::to_string(size) +
                                      " inside the merged image data (" + std::to_string(h.width) + " x " +
                                      std::to_string(h.height) + " pixels in " +
                                      std::to_string(h.channelCount) + " channels need a file of at least " +
                                      std::to_string(at + 2 + least) + " bytes)");
}

namespace {

// Runs one read of the file. What a read met in a file that shrank under it (zeros past its new end) is
// not the file's: that failure comes first, and every later read is void too.
template <typename Decode>
void Decoding(const LamivexDoc& doc, const std::string& where, Decode decode) {
    try {
        decode();
    } catch (...) {
        doc.CheckFile(where);
        throw;
    }
    doc.CheckFile(where);
}

// A layer's name in a message: up to its first NUL, where the name a C caller gets ends, and with
// control characters as \xHH, so that the message ends where the name does not.
std::string MessageName(const std::string& name) {
    std::string out;
    for (const char c : std::string_view(name).substr(0, name.find('\0'))) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", u);
        out += escaped;
    }
    return out;
}

}  // namespace

std::string LamivexDoc::DescribeRecord(int32_t r) const {
    const auto& records = psd.layers;
    if (r < 0 || static_cast<size_t>(r) >= records.size()) return {};
    const LayerRecord& record = records[static_cast<size_t>(r)];
    const int32_t index = TreeIndexOfRecord(records, r);
    std::string text = index >= 0 ? "layer " + std::to_string(index) : "the end marker of a group";
    // The tree's copy once there is one (the file may have changed since), else the record's; a record
    // still being read may have no name yet.
    if (index >= 0 && static_cast<size_t>(index) < layers.size())
        text += " \"" + MessageName(layers[static_cast<size_t>(index)].name) + "\"";
    else if (index >= 0 && record.pascalName.Data() != nullptr)
        text += " \"" + MessageName(LayerName(record)) + "\"";
    return text;
}

LamivexDocInfo LamivexDoc::Info() const {
    const PsdHeader& header = psd.header;
    LamivexDocInfo info{};
    info.width = static_cast<int32_t>(header.width);
    info.height = static_cast<int32_t>(header.height);
    info.channels = header.channelCount;
    info.layerCount = LayerCount();
    info.recordCount = static_cast<int32_t>(psd.layers.size());
    info.merged = psd.realMergedImage ? LAMIVEX_MERGED_STORED : LAMIVEX_MERGED_BLANK;
    return info;
}

void LamivexDoc::Format(LamivexFormat& out) const {
    LamivexFormat f{};
    f.size = sizeof f;
    f.version = psd.header.version;
    f.colorMode = psd.header.colorMode;
    f.depth = psd.header.depth;
    f.colorChannels = ColorChannels(psd.header);
    f.mergedTransparency = mergedTransparency;
    CZanBytes code;
    f.mergedCompression = psd.reader.TakeAt(psd.mergedAt, 2, code) ? code.Be16(0) : 0;
    const CZanBytes icc = IccProfile(psd);
    f.iccProfile = icc.Size() != 0 ? icc.Data() : nullptr;
    f.iccProfileSize = icc.Size();
    std::memcpy(&out, &f, std::min<size_t>(out.size, sizeof f));
}

int32_t LamivexDoc::Layer(int32_t index, LamivexLayer& out) const {
    if (index < 0 || index >= LayerCount()) return LAMIVEX_BAD_INDEX;
    const TreeLayer& layer = layers[static_cast<size_t>(index)];
    out = layer.info;
    out.name = layer.name.c_str();
    return LAMIVEX_OK;
}

int32_t LamivexDoc::ChannelCount(int32_t index) const {
    if (index == LAMIVEX_MERGED_IMAGE) return psd.header.channelCount;
    if (index < 0 || index >= LayerCount()) return -LAMIVEX_BAD_INDEX;
    return static_cast<int32_t>(psd.layers[static_cast<size_t>(RecordOf(index))].channels.size());
}

int32_t LamivexDoc::Channel(int32_t index, int32_t k, LamivexChannel& out) const {
    const int32_t count = ChannelCount(index);
    if (count < 0 || k < 0 || k >= count) return LAMIVEX_BAD_INDEX;
    LamivexChannel c{};
    c.size = sizeof c;
    c.depth = psd.header.depth;
    c.name = "";
    CZanBytes code;
    if (index == LAMIVEX_MERGED_IMAGE) {
        const int colors = ColorChannels(psd.header);
        c.id = k;
        c.rect = LamivexRect{0, 0, static_cast<int32_t>(psd.header.width),
                             static_cast<int32_t>(psd.header.height)};
        c.compression = psd.reader.TakeAt(psd.mergedAt, 2, code) ? code.Be16(0) : 0;
        const auto extra = static_cast<size_t>(k - colors);
        if (k < colors) {
            c.kind = LAMIVEX_CHANNEL_COLOR;
        } else {
            c.kind = k == colors && mergedTransparency         ? LAMIVEX_CHANNEL_TRANSPARENCY
                     : extra < spot.size() && spot[extra] != 0 ? LAMIVEX_CHANNEL_SPOT
                                                               : LAMIVEX_CHANNEL_ALPHA;
            if (extra < channelNames.size()) c.name = channelNames[extra].c_str();
        }
    } else {
        const LayerRecord& record = psd.layers[static_cast<size_t>(RecordOf(index))];
        const ChannelEntry& entry = record.channels[static_cast<size_t>(k)];
        c.id = entry.id;
        const lvx::RECT rect = entry.id == -2   ? record.mask.rect
                               : entry.id == -3 ? RealMaskRect(record)
                                                : record.bounds;
        c.rect = LamivexRect{rect.left, rect.top, rect.right, rect.bottom};
        c.kind = entry.id >= 0 && entry.id < ColorChannels(psd.header) ? LAMIVEX_CHANNEL_COLOR
                 : entry.id == -1                                      ? LAMIVEX_CHANNEL_TRANSPARENCY
                 : entry.id == -2                                      ? LAMIVEX_CHANNEL_USER_MASK
                 : entry.id == -3                                      ? LAMIVEX_CHANNEL_REAL_MASK
                                                                       : LAMIVEX_CHANNEL_OTHER;
        c.compression = entry.length >= 2 && psd.reader.TakeAt(entry.at, 2, code) ? code.Be16(0) : 0;
        c.storedSize = entry.length;
    }
    // An inverted rectangle holds no pixels.
    const lvx::RECT r{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom};
    c.planeSize = Area(r) > 0 ? decoder->NativeBytes(r) : 0;
    std::memcpy(&out, &c, std::min<size_t>(out.size, sizeof c));
    return LAMIVEX_OK;
}

void LamivexDoc::DecodeChannel(int32_t index, int32_t k, uint8_t* plane, uint64_t size) {
    LamivexChannel c{};
    c.size = sizeof c;
    if (Channel(index, k, c) != LAMIVEX_OK)
        Fail(LAMIVEX_BAD_INDEX, "no channel " + std::to_string(k) + " of " +
                                    (index == LAMIVEX_MERGED_IMAGE ? std::string("the merged image")
                                                                   : "layer " + std::to_string(index)));
    if (size < c.planeSize)
        Fail(LAMIVEX_BUFFER_TOO_SMALL, "the buffer holds " + std::to_string(size) +
                                           " bytes, the plane needs " + std::to_string(c.planeSize));
    if (c.planeSize == 0) return;
    const int32_t record = index == LAMIVEX_MERGED_IMAGE ? -1 : RecordOf(index);
    Decoding(*this, record >= 0 ? DescribeRecord(record) : "the merged image",
             [&] { decoder->DecodeNative(decoder->PlanChannel(record, static_cast<size_t>(k)), plane); });
}

namespace {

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

// Where the merged image has transparency, Photoshop stores its colour matted on white: colour =
// (stored - 255 (1 - alpha)) / alpha takes the matte out. Fully transparent pixels keep what is stored.
void RemoveWhiteMatte(uint8_t* pixels, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 4 * i;
        const int a = p[3];
        if (a == 0 || a == 255) continue;
        for (int c = 0; c < 3; ++c) {
            const int v = ((p[c] + a - 255) * 255 + a / 2) / a;
            p[c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

}  // namespace

const color::Converter* LamivexDoc::NativeConverter() {
    return psd.header.depth == 8 && psd.header.colorMode == 3 ? nullptr : &ConverterFor(false);
}

std::vector<std::string> LamivexDoc::CompositeNotes(const Compositor& compositor) {
    std::vector<std::string> notes = compositor.Notes();
    if (NativeConverter() != nullptr && !ConverterFor(false).Caveat().empty())
        notes.push_back(ConverterFor(false).Caveat());
    return notes;
}

bool LamivexDoc::Rgb8Route(uint32_t options) const {
    return psd.header.depth == 8 && psd.header.colorMode == 3 &&
           (options & (LAMIVEX_RGBA16 | LAMIVEX_COLOR_MANAGED)) == 0;
}

const color::Converter& LamivexDoc::ConverterFor(bool managed) {
    std::unique_ptr<color::Converter>& c = converters[managed ? 1 : 0];
    if (!c) c = std::make_unique<color::Converter>(ColorSourceOf(psd), managed);
    return *c;
}

namespace {

color::Output OutputOf(uint32_t options) {
    if ((options & LAMIVEX_RGBA16) != 0) return color::Output::kRgba16;
    return (options & LAMIVEX_BGRA) != 0 ? color::Output::kBgra8 : color::Output::kRgba8;
}

// The bytes of a converted image of rect, checked against the caller's size.
void ConvertedBytes(const lvx::RECT& rect, uint32_t options, uint64_t size, const std::string& where) {
    const uint64_t needed = static_cast<uint64_t>(Area(rect)) * ((options & LAMIVEX_RGBA16) != 0 ? 8 : 4);
    if (size < needed)
        throw DocumentFailure{LAMIVEX_BUFFER_TOO_SMALL, where + ": the buffer holds " + std::to_string(size) +
                                                            " bytes, the image needs " +
                                                            std::to_string(needed)};
}

}  // namespace

void LamivexDoc::DecodeLayer(int32_t index, uint32_t options, uint8_t* pixels, uint64_t size,
                             lvx::RECT& rect) {
    const int32_t record = RecordOf(index);
    const LayerRecord& layer = psd.layers[static_cast<size_t>(record)];
    if (Rgb8Route(options)) {
        const uint32_t bytes = ImageBytes(layer.bounds, size, DescribeRecord(record));
        Decoding(*this, DescribeRecord(record),
                 [&] { decoder->GetImage(record, pixels, bytes, &rect, LayoutOf(options)); });
        return;
    }
    if (Width(layer.bounds) < 0 || Height(layer.bounds) < 0)
        Fail(LAMIVEX_OUT_OF_FILE, DescribeRecord(record) + ": damaged document: its bounds are inverted");
    ConvertedBytes(layer.bounds, options, size, DescribeRecord(record));
    const color::Converter& converter = ConverterFor((options & LAMIVEX_COLOR_MANAGED) != 0);
    Decoding(*this, DescribeRecord(record), [&] {
        ConvertLayer(*decoder, record, (options & LAMIVEX_IGNORE_MASK) != 0, converter, OutputOf(options),
                     pixels);
    });
    rect = layer.bounds;
}

void LamivexDoc::DecodeMask(int32_t index, uint8_t* pixels, uint64_t size, lvx::RECT& rect) {
    const int32_t record = RecordOf(index);
    if (psd.header.depth == 8) {
        Decoding(*this, DescribeRecord(record), [&] {
            decoder->GetMask(record, pixels, static_cast<uint32_t>(std::min<uint64_t>(size, UINT32_MAX)),
                             &rect);
        });
        return;
    }
    // Other depths: the mask plane's rectangle as the 8-bit route finds it, then its values.
    rect = lvx::RECT{};
    const LayerRecord& layer = psd.layers[static_cast<size_t>(record)];
    bool any = false;
    for (const ChannelEntry& c : layer.channels)
        any = any || c.id == -2;
    if (!any || Area(layer.mask.rect) == 0) return;
    const uint64_t needed = static_cast<uint64_t>(Area(layer.mask.rect));
    if (size < needed)
        Fail(LAMIVEX_BUFFER_TOO_SMALL, DescribeRecord(record) + ": the buffer holds " + std::to_string(size) +
                                           " bytes, the mask needs " + std::to_string(needed));
    Decoding(*this, DescribeRecord(record), [&] { ConvertMask(*decoder, record, pixels); });
    rect = layer.mask.rect;
}

void LamivexDoc::DecodeMerged(uint32_t options, uint8_t* pixels, uint64_t size, lvx::RECT& rect) {
    const PsdHeader& header = psd.header;
    const lvx::RECT canvas{0, 0, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height)};
    if (Rgb8Route(options)) {
        const uint32_t bytes = ImageBytes(canvas, size, "the merged image");
        Decoding(*this, "the merged image",
                 [&] { decoder->GetMerged(mergedTransparency, pixels, bytes, LayoutOf(options)); });
        if (mergedTransparency) RemoveWhiteMatte(pixels, static_cast<uint64_t>(Area(canvas)));
    } else {
        ConvertedBytes(canvas, options, size, "the merged image");
        const color::Converter& converter = ConverterFor((options & LAMIVEX_COLOR_MANAGED) != 0);
        Decoding(*this, "the merged image",
                 [&] { ConvertMerged(*decoder, mergedTransparency, converter, OutputOf(options), pixels); });
    }
    rect = canvas;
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
    CheckNesting();
    const PsdHeader& header = psd.header;
    const lvx::RECT canvas{0, 0, static_cast<int32_t>(header.width), static_cast<int32_t>(header.height)};
    const uint32_t bytes = ImageBytes(canvas, size, "the composite");
    report = LamivexCompositeReport{};
    const bool bgra = (options.flags & LAMIVEX_COMPOSITE_BGRA) != 0;
    const bool rgb8 = header.depth == 8 && header.colorMode == 3;
    if (layers.empty() || !Layered()) {
        // A document without layers is its merged image, read as Photoshop means it: opaque unless
        // the file says its first extra channel is transparency (a further channel is a saved
        // selection, not transparency).
        if (rgb8) {
            Decoding(*this, "the merged image", [&] {
                decoder->GetMerged(mergedTransparency, pixels, bytes, PixelLayout{true, false});
            });
            if (mergedTransparency) RemoveWhiteMatte(pixels, static_cast<uint64_t>(Area(canvas)));
        } else {
            const color::Converter& converter = ConverterFor(false);
            Decoding(*this, "the merged image", [&] {
                ConvertMerged(*decoder, mergedTransparency, converter, color::Output::kRgba8, pixels);
            });
        }
        const int64_t w = Width(canvas);
        const uint8_t* background =
            (options.flags & LAMIVEX_COMPOSITE_BACKGROUND) != 0 ? options.background : nullptr;
        if (background != nullptr || bgra)
            for (int64_t y = 0; y < Height(canvas); ++y)
                composite::FinishRow(pixels + y * w * 4, w, background, bgra);
        const std::string caveat = rgb8 ? std::string() : ConverterFor(false).Caveat();
        std::snprintf(report.summary, sizeof report.summary, "%s%s%s",
                      layers.empty()
                          ? "exact: the document has no layers: its stored image is its composite"
                          : "exact: a document of this colour mode has no layers: its stored image "
                            "is its composite",
                      caveat.empty() ? "" : "; ", caveat.c_str());
        rect = canvas;
        return;
    }
    Compositor compositor(
        *decoder, layers, options, [this](int32_t r) { return DescribeRecord(r); }, NativeConverter());
    Decoding(*this, "the composite", [&] { compositor.Run(pixels, report, scratchBytes); });
    WriteCompositeSummary(report, CompositeNotes(compositor));
    rect = canvas;
}

bool LamivexDoc::Layered() const {
    const uint16_t mode = psd.header.colorMode;
    return mode == 1 || mode == 3 || mode == 4 || mode == 8 || mode == 9;
}

void LamivexDoc::RequireLayered(int32_t record) const {
    if (Layered()) return;
    Fail(LAMIVEX_UNSUPPORTED, DescribeRecord(record) + ": " + ColourModeName(psd.header.colorMode) +
                                  " documents have no layers to render; the layer's own pixels decode");
}

lvx::RECT LamivexDoc::RenderLayerRect(int32_t index) {
    RequireLayered(RecordOf(index));
    CheckNesting();
    const LamivexCompositeOptions options{};
    return Compositor(
               *decoder, layers, options, [this](int32_t r) { return DescribeRecord(r); }, NativeConverter())
        .SoloRect(index);
}

void LamivexDoc::RenderLayer(int32_t index, uint32_t flags, const uint8_t* background, uint8_t* pixels,
                             uint64_t size, lvx::RECT& rect, LamivexCompositeReport& report) {
    const int32_t record = RecordOf(index);
    RequireLayered(record);
    CheckNesting();
    LamivexCompositeOptions options{};
    options.size = sizeof options;
    options.flags = flags;
    if (background != nullptr) std::memcpy(options.background, background, 3);
    Compositor compositor(
        *decoder, layers, options, [this](int32_t r) { return DescribeRecord(r); }, NativeConverter());
    const lvx::RECT needed = compositor.SoloRect(index);
    ImageBytes(needed, size, DescribeRecord(record) + " rendered");
    report = LamivexCompositeReport{};
    Decoding(*this, DescribeRecord(record) + " rendered", [&] { compositor.RunSolo(index, pixels, report); });
    WriteCompositeSummary(report, CompositeNotes(compositor));
    rect = needed;
}

void LamivexDoc::CheckNesting() const {
    // Each level of groups holds a buffer and a frame of the walk: dividers nested deeper than any
    // application nests groups are damage, and must not exhaust the stack or memory.
    for (const TreeLayer& layer : layers)
        if (layer.info.depth > LAMIVEX_MAX_GROUP_DEPTH)
            Fail(LAMIVEX_NESTED_TOO_DEEP, "groups nested " + std::to_string(layer.info.depth) +
                                              " deep: at most " + std::to_string(LAMIVEX_MAX_GROUP_DEPTH) +
                                              " levels are composited");
}

int32_t LamivexDoc::RecordOf(int32_t index) const {
    if (index < 0 || index >= LayerCount())
        Fail(LAMIVEX_BAD_INDEX, "no layer " + std::to_string(index) + ": the document has " +
                                    std::to_string(LayerCount()) + " layers");
    return layers[static_cast<size_t>(index)].info.record;
}
