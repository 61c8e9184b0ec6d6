// The document behind a LamivexDoc handle: where its bytes come from (a mapped file, or the caller's
// memory), its own scratch memory and inflater, the parsed document, the decoder over it and the layer
// tree. Nothing of it is shared with another document or with the eight exports' slot.
#ifndef LAMIVEX_DOCUMENT_PSDDOCUMENT_H
#define LAMIVEX_DOCUMENT_PSDDOCUMENT_H

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "color/Converter.h"
#include "decode/ImageDecoder.h"
#include "decode/Inflate.h"
#include "decode/PsdDecomp.h"
#include "document/Failure.h"
#include "document/LayerTree.h"
#include "file/ZanFile.h"
#include "format/PsdFile.h"
#include "lamivexdoc.h"

class Compositor;

// What a document may claim before it is refused: maxDimension as Lamivex_Open takes it (compared as
// unsigned, never above the format's limit), and the pixel budget of the canvas and of every plane.
struct OpenLimits {
    int32_t maxDimension = -1;
    uint64_t maxPixels = LAMIVEX_DEFAULT_MAX_PIXELS;
};

struct LamivexDoc {
  public:
    LamivexDoc() = default;
    LamivexDoc(const LamivexDoc&) = delete;
    LamivexDoc& operator=(const LamivexDoc&) = delete;

    // Open the document once. Throw DocumentFailure, or CoreError (which Explain turns into words with
    // this document, whose records read so far name where); std::bad_alloc when memory runs out.
    // OpenHandle takes over a handle opened by a call of the file layer; path is what was opened (for
    // the message).
    void OpenHandle(lvx::HANDLE file, const std::filesystem::path& path, const OpenLimits& limits);
    void OpenMemory(const uint8_t* data, uint64_t size, const OpenLimits& limits);

    uint64_t Size() const { return psd.reader.Size(); }
    LamivexDocInfo Info() const;
    void Format(LamivexFormat& out) const;
    int32_t LayerCount() const { return static_cast<int32_t>(layers.size()); }
    // Layer index with its name; 311 for an index out of range.
    int32_t Layer(int32_t index, LamivexLayer& out) const;
    // The channels of layer index or of the merged image (LAMIVEX_MERGED_IMAGE); -311 out of range.
    int32_t ChannelCount(int32_t index) const;
    int32_t Channel(int32_t index, int32_t k, LamivexChannel& out) const;

    // Throw DocumentFailure or CoreError.
    void DecodeChannel(int32_t index, int32_t k, uint8_t* plane, uint64_t size);
    void DecodeLayer(int32_t index, uint32_t options, uint8_t* pixels, uint64_t size, lvx::RECT& rect);
    void DecodeMask(int32_t index, uint8_t* pixels, uint64_t size, lvx::RECT& rect);
    void DecodeMerged(uint32_t options, uint8_t* pixels, uint64_t size, lvx::RECT& rect);
    // options' flags and counts were checked by the caller. scratchBytes: the buffers' budget
    // (Compositor::kScratchBytes; the tests try others).
    void Composite(const LamivexCompositeOptions& options, uint8_t* pixels, uint64_t size, lvx::RECT& rect,
                   LamivexCompositeReport& report, int64_t scratchBytes);
    // One layer as it looks in the document, alone over transparency (LamivexDoc_RenderLayer): the
    // rectangle it needs, and the rendering into it.
    lvx::RECT RenderLayerRect(int32_t index);
    void RenderLayer(int32_t index, uint32_t flags, const uint8_t* background, uint8_t* pixels, uint64_t size,
                     lvx::RECT& rect, LamivexCompositeReport& report);

    // The converter of the document's colours to RGBA, made when first asked for (a profile's tables take
    // tens of milliseconds); managed: colour-managed output. Throws std::bad_alloc.
    const color::Converter& ConverterFor(bool managed);
    // What that conversion is not ("" when it is what the document asks for).
    const std::string& ColorNote(bool managed) { return ConverterFor(managed).Caveat(); }

    // "layer 3 "Sky"" for record r, for messages.
    std::string DescribeRecord(int32_t r) const;
    // Throws 303 "<where>: the file changed while it was read ..." when a page of the document's file
    // could not be read since it was opened (it shrank under the mapping): whatever was read is void,
    // and so is every later read. Nothing for a document over memory.
    void CheckFile(const std::string& where) const;

    // The parsed file, for what the interface hands out as stored (blocks, resources).
    const PsdFile& File() const { return psd; }

  private:
    void Parse(const uint8_t* data, uint64_t size, const OpenLimits& limits);
    // 319 for groups nested deeper than the compositor walks.
    void CheckNesting() const;
    // The record of layer index; 311 for an index out of range.
    int32_t RecordOf(int32_t index) const;
    // 303 when the merged image data is too short for the canvas it claims.
    void CheckMergedImageLength() const;
    // The interleaved 8-bit decode serves 8-bit RGB documents as stored; every other mode and depth,
    // 16-bit output and colour management go through the converters.
    bool Rgb8Route(uint32_t options) const;
    // Whether the colour mode has layers in Photoshop (greyscale, RGB, CMYK, duotone, Lab): documents of
    // the others (bitmap, indexed, multichannel) composite to their stored image, and the layers a
    // damaged file may claim there are not rendered (RequireLayered: LAMIVEX_UNSUPPORTED).
    bool Layered() const;
    void RequireLayered(int32_t record) const;
    // What the compositor converts a document's colours with at the end: nothing for 8-bit RGB, which
    // is composited in place.
    const color::Converter* NativeConverter();
    // The compositor's notes and what the conversion of its result is not.
    std::vector<std::string> CompositeNotes(const Compositor& compositor);

    std::optional<CZanFile> file;
    std::optional<CZanFileMapping> mapping;
    std::filesystem::path path;        // what was opened, for messages
    mutable bool fileChanged = false;  // found by CheckFile: every later read is void too
    CZanScratch scratch;
    PsdFile psd;
    std::unique_ptr<LibdeflateInflater> inflater;
    std::unique_ptr<ImageDecoder> decoder;
    std::vector<TreeLayer> layers;
    bool mergedTransparency = false;
    std::vector<std::string> channelNames;            // the merged image's extra channels, in order
    std::vector<uint8_t> spot;                        // ... 1 for a spot channel
    std::unique_ptr<color::Converter> converters[2];  // as stored, colour-managed
};

#endif
