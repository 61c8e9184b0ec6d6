// The parse of a PSD or PSB file. Every field is read through the bounded reader, at offsets computed
// without wrap-around: a field is read only once its whole extent is known to lie inside the file,
// else 303 naming what was being read (the part and layer of the message).
#include "format/Parser.h"

#include <algorithm>
#include <cstring>

#include "decode/PixelMath.h"
#include "file/CoreError.h"
#include "lamivexdoc.h"

const ImageResource* PsdFile::Resource(uint16_t id) const {
    const ImageResource* found = nullptr;
    for (const ImageResource& r : resources)
        if (r.id == id) found = &r;
    return found;
}

const InfoBlock* PsdFile::GlobalBlock(const char* key) const {
    const InfoBlock* found = nullptr;
    for (const InfoBlock& b : globalBlocks)
        if (b.Is(key)) found = &b;
    return found;
}

namespace {

constexpr uint32_t kPsdDimensionLimit = 30001;
constexpr uint32_t kPsbDimensionLimit = 300000;
constexpr uint16_t kRgb = 3;
constexpr uint16_t kLayerGroups = 1026;
constexpr uint16_t kVersionInfo = 1057;
constexpr size_t kMaxName = 67;
constexpr size_t kMaskFields = 18;  // rectangle, default colour, flags

// a + b, or UINT64_MAX when that does not fit: an offset so far is outside every file.
uint64_t Add(uint64_t a, uint64_t b) {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

bool IsKey(const uint8_t* p, const char* key) {
    return std::memcmp(p, key, 4) == 0;
}

// The keys whose blocks store an 8-byte length in a PSB file.
bool LongLength(const uint8_t* key) {
    static constexpr const char* kKeys[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                            "Alph", "FMsk", "lnk2", "FEid", "FXid", "PxSD"};
    for (const char* k : kKeys)
        if (IsKey(key, k)) return true;
    return false;
}

class Parser {
  public:
    Parser(PsdFile& file, const ParseRules& rules) : f(file), rules(rules), reader(file.reader) {}

    void Run() {
        LocateSections();
        if (rules.exports) ValidateHeader();
        if (layerCount != 0) ReadLayerRecords(layerInfo + lengthSize + 2, layerCount, LayerOrigin::kLayerInfo);
        ReadImageResources();
        if (!rules.exports) ReadGlobalInformation();
        if (!f.layers.empty()) LocateChannelData();
        f.mergedAt = imageData;
        CZanBytes code;
        if (!rules.exports && reader.TakeAt(imageData, 2, code) && code.Be16(0) > 3)
            throw CoreError{LAMIVEX_COMPRESSION, nullptr, CoreError::kMergedImage, 0, 0, code.Be16(0)};
        CheckPixels();
        if (!rules.exports) ApplyLayerGroups();
    }

  private:
    // ---- bounded access: a failure names the part being read
    [[noreturn]] void OutOfFile(uint64_t end) const {
        CoreError e{LAMIVEX_OUT_OF_FILE, part, layer};
        e.end = end;
        throw e;
    }
    [[noreturn]] void Damaged(const char* what) const { throw CoreError{LAMIVEX_OUT_OF_FILE, what, layer}; }
    void Reading(const char* p, int32_t l = CoreError::kNowhere) {
        part = p;
        layer = l;
    }
    void CheckPosition(uint64_t at) const {
        if (at >= reader.Size()) OutOfFile(Add(at, 1));
    }
    CZanBytes Bytes(uint64_t at, uint64_t length) const {
        CZanBytes bytes;
        if (!reader.TakeAt(at, length, bytes)) OutOfFile(Add(at, length));
        return bytes;
    }
    uint64_t Advance(uint64_t at, uint64_t length) const {
        Bytes(at, length);
        return at + length;
    }
    uint8_t Read8(uint64_t at) const { return Bytes(at, 1).At(0); }
    uint16_t Read16(uint64_t at) const { return Bytes(at, 2).Be16(0); }
    uint32_t Read32(uint64_t at) const { return Bytes(at, 4).Be32(0); }
    uint64_t Read64(uint64_t at) const {
        const CZanBytes b = Bytes(at, 8);
        return uint64_t{b.Be32(0)} << 32 | b.Be32(4);
    }
    // A length field: 8 bytes in a PSB file where the format says so, else 4.
    uint64_t ReadLength(uint64_t at, bool wide) const { return wide ? Read64(at) : Read32(at); }
    bool Large() const { return !rules.exports && f.header.version == 2; }

    // ---- sections and header
    // Each position is labelled with the part that begins there, so that a file ending before it is
    // told what it lacks.
    void LocateSections() {
        if (!rules.exports) ReadHeader();
        lengthSize = Large() ? 8 : 4;
        Reading("the file header");
        CheckPosition(0);
        const uint64_t colorModeData = Advance(0, 26);
        Reading("the colour mode data");
        CheckPosition(colorModeData);
        f.colorModeData = Bytes(colorModeData + 4, 0);
        const uint32_t colorModeLength = Read32(colorModeData);
        imageResources = Advance(colorModeData, 4 + uint64_t{colorModeLength});
        f.colorModeData = Bytes(colorModeData + 4, colorModeLength);
        Reading("the image resources");
        CheckPosition(imageResources);
        layerAndMaskInfo = Advance(imageResources, 4 + uint64_t{Read32(imageResources)});
        Reading("the layer and mask information");
        CheckPosition(layerAndMaskInfo);
        const uint64_t length = ReadLength(layerAndMaskInfo, Large());
        imageData = Advance(layerAndMaskInfo, Add(lengthSize, length));
        Reading("the merged image data");
        CheckPosition(imageData);
        if (length == 0) return;
        Reading("the layer information");
        layerInfo = Advance(layerAndMaskInfo, lengthSize);
        CheckPosition(layerInfo);
        const uint64_t layerInfoLength = ReadLength(layerInfo, Large());
        globalLayerMaskInfo = Advance(layerInfo, Add(lengthSize, layerInfoLength));
        CheckPosition(globalLayerMaskInfo);
        const uint64_t countField = Advance(layerInfo, lengthSize);
        CheckPosition(countField);
        // The exports read the count whatever the layer info's length; an empty layer info holds none.
        if (!rules.exports && layerInfoLength == 0) return;
        layerCount = ReadCount(countField);
    }

    int16_t ReadCount(uint64_t at) {
        const auto stored = static_cast<int16_t>(Read16(at));
        // -32768 has no positive counterpart in 16 bits; no writer stores it.
        if (stored == INT16_MIN) Damaged("a layer count of -32768");
        f.storedLayerCount = stored;
        return static_cast<int16_t>(stored < 0 ? -stored : stored);
    }

    void ReadHeader() {
        Reading("the file header");
        const CZanBytes h = Bytes(0, 26);
        PsdHeader& header = f.header;
        std::memcpy(header.signature, h.Data(), 4);
        header.version = h.Be16(4);
        std::memcpy(header.reserved, h.Data() + 6, 6);
        header.channelCount = h.Be16(12);
        header.height = h.Be32(14);
        header.width = h.Be32(18);
        header.depth = h.Be16(22);
        header.colorMode = h.Be16(24);
        if (!rules.exports) {
            // The document interface has told the caller what it does not read; this keeps the parse safe
            // whoever calls it.
            const uint32_t limit = std::min(static_cast<uint32_t>(rules.maxDimension),
                                            header.version == 2 ? kPsbDimensionLimit : kPsdDimensionLimit);
            if (header.height > limit || header.width > limit) throw CoreError{LAMIVEX_TOO_LARGE};
        }
    }

    void ValidateHeader() {
        ReadHeader();
        const PsdHeader& header = f.header;
        if (header.signature[0] != '8' || header.signature[1] != 'B' || header.signature[2] != 'P' ||
            header.signature[3] != 'S' || header.version != 1 || header.channelCount >= 24)
            throw CoreError{LAMIVEX_BAD_HEADER};
        const uint32_t limit = std::min(static_cast<uint32_t>(rules.maxDimension), kPsdDimensionLimit);
        if (header.height > limit || header.width > limit) throw CoreError{LAMIVEX_TOO_LARGE};
        if (header.depth != 8) throw CoreError{LAMIVEX_NOT_8BIT};
        if (header.colorMode != kRgb) throw CoreError{LAMIVEX_NOT_RGB};
    }

    // ---- layer records
    // count records from at on; the channel image data follows the last one. end bounds what the
    // records of a global block may take (the file's end for the layer info).
    void ReadLayerRecords(uint64_t at, int16_t count, LayerOrigin origin, uint64_t end = UINT64_MAX) {
        f.layerOrigin = origin;
        f.layers.resize(static_cast<size_t>(count));
        uint64_t p = at;
        for (size_t i = 0; i < f.layers.size(); ++i) {
            LayerRecord& record = f.layers[i];
            const auto index = static_cast<int32_t>(i);
            Reading("the layer record", index);
            record.bounds = Bytes(p, 16).Rect(0);
            record.channelCount = static_cast<int16_t>(Read16(p + 16));
            uint64_t q = Advance(p, 18);
            const uint64_t entrySize = Large() ? 10 : 6;
            for (int16_t j = 0; j < record.channelCount; ++j) {
                const CZanBytes entry = Bytes(q, entrySize);
                const uint64_t length =
                    Large() ? uint64_t{entry.Be32(2)} << 32 | entry.Be32(6) : uint64_t{entry.Be32(2)};
                record.channels.push_back(ChannelEntry{static_cast<int16_t>(entry.Be16(0)), length});
                q += entrySize;
            }

            const CZanBytes blend = Bytes(q, 16);
            if (std::memcmp(blend.Data(), "8BIM", 4) != 0) Damaged("the blend signature is not \"8BIM\"");
            std::memcpy(record.blendMode, blend.Data() + 4, 4);
            record.opacity = blend.At(8);
            record.clipping = blend.At(9);
            record.flags = blend.At(10);
            record.extraLength = blend.Be32(12);
            q += 16;
            // The document interface takes the extra data's stored length as the record's end; the
            // exports walk to it.
            const uint64_t extraEnd = rules.exports ? UINT64_MAX : Advance(q, record.extraLength);
            if (extraEnd > end && extraEnd != UINT64_MAX) Damaged("the layer records run past their block");

            Reading("the mask data", index);
            ReadLayerMask(q, record.mask);
            record.maskData = Bytes(q + 4, Read32(q));
            q = Advance(q, 4 + uint64_t{Read32(q)});
            Reading("the blending ranges", index);
            const uint64_t ranges = q;
            q = Advance(q, 4 + uint64_t{Read32(q)});
            record.blendingRanges = Bytes(ranges + 4, Read32(ranges));

            Reading("the layer name", index);
            const uint8_t nameLength = Read8(q);
            const size_t kept = std::min<size_t>(nameLength, kMaxName);
            std::memcpy(record.name, Bytes(q + 1, kept).Data(), kept);
            record.name[kept] = '\0';
            record.pascalName = Bytes(q + 1, nameLength);
            q = Advance(q, (uint64_t{nameLength} + 4) & ~uint64_t{3});

            Reading("the additional layer information", index);
            if (rules.exports) {
                p = WalkBlocks(q, record);
            } else {
                if (q > extraEnd) Damaged("the layer's extra data is shorter than its mask, ranges and name");
                ReadBlocks(q, extraEnd, record);
                p = extraEnd;
            }
        }
        channelDataStart = p;
    }

    void ReadLayerMask(uint64_t lengthField, LayerMask& mask) const {
        const uint32_t length = Read32(lengthField);
        if (length == 0) return;
        // A short mask block reads as if the missing fields were 0: the present bytes are copied into a
        // zeroed record of our own, which is read directly.
        uint8_t fields[kMaskFields] = {};
        const size_t present = std::min<size_t>(length, kMaskFields);
        std::memcpy(fields, Bytes(lengthField + 4, present).Data(), present);
        mask.rect = LoadRect(fields);
        mask.defaultColor = fields[16];
        mask.flags = fields[17];
    }

    // The exports' walk: blocks follow one another as long as the next four bytes are "8BIM"; where they
    // are not, the next record begins. Fewer than four bytes left cannot hold a signature: the walk ends
    // there, and whatever reads at that position next checks its own extent.
    uint64_t WalkBlocks(uint64_t q, LayerRecord& record) const {
        while (reader.Size() - q >= 4 && IsKey(Bytes(q, 4).Data(), "8BIM")) {
            const CZanBytes head = Bytes(q, 12);
            const uint32_t length = head.Be32(8);
            if (IsKey(head.Data() + 4, "luni")) ReadUnicodeName(q + 12, record.name);
            InfoBlock block{};
            std::memcpy(block.key, head.Data() + 4, 4);
            const uint64_t data = q + 12;
            q = Advance(q, 12 + uint64_t{length});
            CheckPosition(q);
            block.data = Bytes(data, length);
            record.blocks.push_back(block);
        }
        return q;
    }

    // The document interface's: the blocks of the extra data, up to its end. A PSB file stores some
    // keys' lengths in 8 bytes and may sign blocks "8B64".
    void ReadBlocks(uint64_t q, uint64_t end, LayerRecord& record) const {
        while (end - q >= 12) {
            const CZanBytes head = Bytes(q, 8);
            if (!IsKey(head.Data(), "8BIM") && !IsKey(head.Data(), "8B64")) break;
            const bool wide = Large() && LongLength(head.Data() + 4);
            const uint64_t data = q + 8 + (wide ? 8 : 4);
            const uint64_t length = ReadLength(q + 8, wide);
            Bytes(data, length);
            if (data > end || length > end - data) Damaged("an additional information block runs past its layer");
            if (IsKey(head.Data() + 4, "luni")) ReadUnicodeName(data, record.name);
            InfoBlock block{};
            std::memcpy(block.key, head.Data() + 4, 4);
            block.data = Bytes(data, length);
            record.blocks.push_back(block);
            q = data + length;
        }
    }

    // The Latin-1 name of the exports: the units up to the first NUL or the first above 255.
    void ReadUnicodeName(uint64_t countField, char* name) const {
        const uint32_t count = Read32(countField);
        const size_t k = std::min<size_t>(count, kMaxName);
        const CZanBytes units = Bytes(countField + 4, 2 * uint64_t{k});
        size_t i = 0;
        for (; i < k; ++i) {
            const uint16_t u = units.Be16(2 * i);
            if (u == 0) {
                name[i] = '\0';
                return;
            }
            if (u > 255) return;
            name[i] = static_cast<char>(u);
        }
        name[i] = '\0';
    }

    // ---- image resources
    void ReadImageResources() {
        Reading("the image resources");
        const uint64_t start = imageResources + 4;
        // The exports walk until a block's signature is not "8BIM"; the document interface reads the
        // section's blocks, whatever their signature (other applications sign theirs).
        const uint64_t end = rules.exports ? UINT64_MAX : imageResources + 4 + Read32(imageResources);
        for (uint64_t p = start;;) {
            if (!rules.exports && end - p < 12) return;
            // A block that starts in the last bytes of the file has no room for its signature.
            const CZanBytes signature = Bytes(p, 4);
            if (rules.exports ? !IsKey(signature.Data(), "8BIM") : !KnownResourceSignature(signature.Data()))
                return;
            const uint16_t id = Read16(p + 4);
            const uint8_t nameLength = Read8(p + 6);
            const uint64_t sizeField = Advance(p, 6 + ((uint64_t{nameLength} + 2) & ~uint64_t{1}));
            const uint32_t size = Read32(sizeField);
            if (rules.exports && id == kLayerGroups) ApplyLayerGroups(sizeField);
            if (id == kVersionInfo) ReadVersionInfo(sizeField + 4, size);
            const uint64_t next = Advance(sizeField, 4 + ((uint64_t{size} + 1) & ~uint64_t{1}));
            if (!rules.exports && next > end) Damaged("an image resource runs past its section");
            f.resources.push_back(ImageResource{id, Bytes(sizeField + 4, size), Bytes(p + 7, nameLength)});
            if (rules.exports) CheckPosition(next);
            p = next;
        }
    }

    static bool KnownResourceSignature(const uint8_t* p) {
        for (const char* s : {"8BIM", "MeSa", "AgHg", "PHUT", "DCSR"})
            if (IsKey(p, s)) return true;
        return false;
    }

    void ApplyLayerGroups(uint64_t sizeField) {
        const uint32_t length = Read32(sizeField);
        const size_t count = f.layers.size();
        if (length / 2 < count)
            throw CoreError{LAMIVEX_GENERIC_ERROR,
                            "image resource 1026 holds fewer layer group ids than there are layers"};
        const CZanBytes ids = Bytes(sizeField + 4, 2 * uint64_t{count});
        for (size_t j = 0; j < count; ++j) {
            const uint16_t v = ids.Be16(2 * j);
            f.layers[j].groupId = v != 0 ? v : -1;
        }
    }

    // The document interface applies resource 1026 once every layer is known (they may come from a
    // global block after the resources); a later block overwrites what an earlier one wrote.
    void ApplyLayerGroups() {
        for (const ImageResource& r : f.resources)
            if (r.id == kLayerGroups) {
                Reading("the image resources");
                ApplyLayerGroups(static_cast<uint64_t>(r.data.Data() - reader.Start()) - 4);
            }
    }

    // Version information: a 4-byte version, whether the merged image is the real flattened document,
    // and the writer's name (a count and UTF-16 units). Photoshop stores a blank image and says so when
    // "maximize compatibility" is off; other writers set the flag over real images, so only Photoshop's
    // word is taken. Read only as far as it is whole; it never fails the open.
    void ReadVersionInfo(uint64_t data, uint32_t size) {
        CZanBytes fields;
        if (size < 9 || !reader.TakeAt(data, 9, fields) || fields.At(4) != 0) return;
        static constexpr char16_t kPhotoshop[] = u"Adobe Photoshop";
        constexpr uint64_t n = sizeof kPhotoshop / sizeof kPhotoshop[0] - 1;
        CZanBytes name;
        if (fields.Be32(5) < n || size < 9 + 2 * n || !reader.TakeAt(data + 9, 2 * n, name)) return;
        for (uint64_t i = 0; i < n; ++i)
            if (name.Be16(2 * i) != kPhotoshop[i]) return;
        f.realMergedImage = false;
    }

    // ---- global layer mask information and tagged blocks (the document interface)
    void ReadGlobalInformation() {
        if (globalLayerMaskInfo == 0) return;
        Reading("the global layer information");
        const uint64_t end = imageData;
        if (end - globalLayerMaskInfo < 4) return;
        uint64_t q = Add(globalLayerMaskInfo + 4, Read32(globalLayerMaskInfo));
        // Blocks are padded to four bytes here; a writer that does not pad is read as it wrote.
        while (q <= end && end - q >= 12) {
            CZanBytes head = Bytes(q, 8);
            if (!IsKey(head.Data(), "8BIM") && !IsKey(head.Data(), "8B64")) break;
            const bool wide = Large() && LongLength(head.Data() + 4);
            const uint64_t data = q + 8 + (wide ? 8 : 4);
            const uint64_t length = ReadLength(q + 8, wide);
            if (data > end || length > end - data) Damaged("a global information block runs past its section");
            InfoBlock block{};
            std::memcpy(block.key, head.Data() + 4, 4);
            block.data = Bytes(data, length);
            f.globalBlocks.push_back(block);
            q = data + length;
            const uint64_t padded = std::min(end, (q + 3) & ~uint64_t{3});
            CZanBytes next;
            if (padded != q && !(reader.TakeAt(q, 4, next) &&
                                 (IsKey(next.Data(), "8BIM") || IsKey(next.Data(), "8B64"))))
                q = padded;
        }
        if (!f.layers.empty()) return;
        // The layers of 16- and 32-bit documents: a layer info without its length field.
        for (const auto& [key, origin] : {std::pair{"Lr16", LayerOrigin::kLr16}, std::pair{"Lr32", LayerOrigin::kLr32},
                                          std::pair{"Layr", LayerOrigin::kLayr}}) {
            const InfoBlock* block = f.GlobalBlock(key);
            if (block == nullptr || block->data.Size() < 2) continue;
            const uint64_t at = static_cast<uint64_t>(block->data.Data() - reader.Start());
            Reading("the layer information");
            const int16_t count = ReadCount(at);
            if (count == 0) continue;
            ReadLayerRecords(at + 2, count, origin, at + block->data.Size());
            channelDataEnd = at + block->data.Size();
            return;
        }
    }

    // ---- channel data
    void LocateChannelData() {
        Reading("the layers' channel data");
        CheckPosition(channelDataStart);
        // Offsets, not pointers: channel lengths of a damaged file may lead past the mapping, and only
        // the compression codes that are actually read must lie inside it.
        uint64_t offset = channelDataStart;
        for (size_t i = 0; i < f.layers.size(); ++i) {
            LayerRecord& record = f.layers[i];
            const auto index = static_cast<int32_t>(i);
            Reading("the channel data", index);
            record.channelsAt = offset;
            for (ChannelEntry& channel : record.channels) {
                channel.at = offset;
                if (rules.exports) {
                    if (Add(offset, 2) > reader.Size()) OutOfFile(Add(offset, 2));
                    const uint16_t compression = Read16(offset);
                    if (compression > 1)
                        throw CoreError{LAMIVEX_COMPRESSION, nullptr, index, 0, 0, compression, channel.id};
                } else {
                    // Each channel is its stored length: a row table that ends early leaves no gap
                    // that the next channel would be looked for in.
                    if (Add(offset, channel.length) > channelDataEnd)
                        Damaged("a channel's data runs past the layers' channel data");
                    Bytes(offset, channel.length);
                    if (channel.length >= 2) {
                        const uint16_t compression = Read16(offset);
                        if (compression > 3)
                            throw CoreError{LAMIVEX_COMPRESSION, nullptr, index, 0, 0, compression, channel.id};
                    }
                }
                offset = Add(offset, channel.length);
            }
        }
    }

    // ---- the pixel budget
    // Every plane a later decode can produce must fit the budget: the canvas, and for each layer its
    // bounds (channels -1 and up), its mask's rectangle (channel -2) and, for the document interface,
    // the real user mask's (channel -3). Areas are 64-bit; a damaged rectangle cannot ask for
    // gigabytes.
    void CheckPixels() {
        const auto refuse = [&](int64_t area, const char* what, int32_t index) {
            if (static_cast<uint64_t>(area) > rules.maxPixels) {
                CoreError e{LAMIVEX_PLANE_TOO_LARGE, what, index};
                e.end = static_cast<uint64_t>(area);
                e.expected = rules.maxPixels;
                throw e;
            }
            f.largestPlane = std::max(f.largestPlane, area);
        };
        refuse(int64_t{f.header.width} * f.header.height, "the canvas", CoreError::kNowhere);
        for (size_t i = 0; i < f.layers.size(); ++i) {
            const LayerRecord& record = f.layers[i];
            for (const ChannelEntry& channel : record.channels) {
                const int64_t plane = channel.id >= -1   ? Area(record.bounds)
                                      : channel.id == -2 ? Area(record.mask.rect)
                                      : rules.exports    ? 0
                                                         : Area(RealMaskRect(record));
                refuse(plane, channel.id >= -1 ? "the image" : "the mask", static_cast<int32_t>(i));
            }
        }
    }

    PsdFile& f;
    const ParseRules& rules;
    const CZanReader& reader;
    const char* part = "the file header";
    int32_t layer = CoreError::kNowhere;
    uint64_t lengthSize = 4;
    uint64_t imageResources = 0;
    uint64_t layerAndMaskInfo = 0;
    uint64_t imageData = 0;
    uint64_t layerInfo = 0;
    uint64_t globalLayerMaskInfo = 0;
    int16_t layerCount = 0;
    uint64_t channelDataStart = 0;
    uint64_t channelDataEnd = UINT64_MAX;  // the end of the block that holds the records, if any
};

}  // namespace

lvx::RECT RealMaskRect(const LayerRecord& record) {
    // After the user mask's 18 bytes: the real flags and default colour, then its rectangle.
    const CZanBytes& data = record.maskData;
    if (data.Size() < 36) return lvx::RECT{};
    return data.Rect(20);
}

void ParsePsd(PsdFile& file, const ParseRules& rules) {
    Parser(file, rules).Run();
}
