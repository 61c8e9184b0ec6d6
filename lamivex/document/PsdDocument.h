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

    // "layer 3 "Sky"" for record r, for messages.
    std::string DescribeRecord(int32_t r) const;

  private:
    void Parse(const uint8_t* data, uint64_t size, const OpenLimits& limits);
    // The record of layer index; 311 for an index out of range.
    int32_t RecordOf(int32_t index) const;
    // 303 when the merged image data is too short for the canvas it claims.
    void CheckMergedImageLength() const;
    // The interleaved 8-bit decode serves 8-bit RGB documents; the others wait for the colour converters.
    void RequireRgb8(const char* what) const;
    // The converter of this document's colours to RGBA (not colour-managed), made when first asked for.
    const color::Converter& ColorConverter() const;
    // "; " and what the converter says about its result, or "" (8-bit RGB, or nothing to say).
    std::string ConverterCaveat() const;
    // The stored merged image (its transparency as the file means it, the white matte taken out) to
    // RGBA or BGRA through the converter: width x height x 4 bytes at pixels. Throws CoreError.
    void MergedRgba(bool bgra, uint8_t* pixels) const;

    std::optional<CZanFile> file;
    std::optional<CZanFileMapping> mapping;
    CZanScratch scratch;
    PsdFile psd;
    std::unique_ptr<LibdeflateInflater> inflater;
    std::unique_ptr<ImageDecoder> decoder;
    std::vector<TreeLayer> layers;
    bool mergedTransparency = false;
    mutable std::unique_ptr<color::Converter> converter;
    std::vector<std::string> channelNames;  // the merged image's extra channels, in order
    std::vector<uint8_t> spot;              // ... 1 for a spot channel
};

#endif
