// The document behind a LamivexDoc handle: where its bytes come from (a mapped file, or the caller's
// memory), its own scratch memory, the decoding core over those bytes and the layer tree. Nothing of it
// is shared with another document or with the eight exports' slot.
#ifndef LAMIVEX_PSDDOCUMENT_H
#define LAMIVEX_PSDDOCUMENT_H

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "decode/PsdDecomp.h"
#include "document/LayerTree.h"
#include "file/ZanFile.h"
#include "format/LamivexDocument.h"
#include "lamivexdoc.h"

// A failure of the document interface: the code and the message it hands out.
struct DocumentFailure {
    int32_t code;
    std::string message;
};

// What a document may claim before it is refused: maxDimension as Lamivex_Open takes it (compared as
// unsigned, never above 30001), and the pixel budget of the canvas and of every plane.
struct OpenLimits {
    int32_t maxDimension = -1;
    uint64_t maxPixels = LAMIVEX_DEFAULT_MAX_PIXELS;
};

struct LamivexDoc {
  public:
    // Throw DocumentFailure; std::bad_alloc when memory runs out.
    static std::unique_ptr<LamivexDoc> OpenFile(const char* path, const OpenLimits& limits);
    // Takes over a handle opened by a call of the file layer; path is what was opened (for the message).
    static std::unique_ptr<LamivexDoc> OpenHandle(lvx::HANDLE file, const std::filesystem::path& path,
                                                  const OpenLimits& limits);
    static std::unique_ptr<LamivexDoc> OpenMemory(const uint8_t* data, uint64_t size, const OpenLimits& limits);

    LamivexDocInfo Info() const;
    int32_t LayerCount() const { return static_cast<int32_t>(layers.size()); }
    // Layer index with its name; 311 for an index out of range.
    int32_t Layer(int32_t index, LamivexLayer& out) const;

    // Throw DocumentFailure.
    void DecodeLayer(int32_t index, uint32_t options, uint8_t* pixels, uint64_t size, lvx::RECT& rect);
    void DecodeMask(int32_t index, uint8_t* pixels, uint64_t size, lvx::RECT& rect);
    void DecodeMerged(uint32_t options, uint8_t* pixels, uint64_t size, lvx::RECT& rect);
    // options' flags and counts were checked by the caller. scratchBytes: the buffers' budget
    // (Compositor::kScratchBytes; the tests try others).
    void Composite(const LamivexCompositeOptions& options, uint8_t* pixels, uint64_t size, lvx::RECT& rect,
                   LamivexCompositeReport& report, int64_t scratchBytes);

    // "layer 3 "Sky"" for record r, for messages.
    std::string DescribeRecord(int32_t r) const;

    // The parsed file, for what the interface hands out as stored (blocks, resources).
    const CLamivex& Core() const { return *core; }

  private:
    LamivexDoc() = default;
    void Parse(const uint8_t* data, uint64_t size, const OpenLimits& limits);
    // The record of layer index; 311 for an index out of range.
    int32_t RecordOf(int32_t index) const;
    // 303 when the merged image data of a file of size bytes is too short for the canvas it claims.
    void CheckMergedImageLength(uint64_t size) const;

    std::optional<CZanFile> file;
    std::optional<CZanFileMapping> mapping;
    CZanScratch scratch;
    std::unique_ptr<CLamivex> core;
    std::vector<TreeLayer> layers;
};

#endif
