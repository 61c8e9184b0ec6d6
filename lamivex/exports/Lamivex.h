// The open document of the eight exports (lamivex.h): its file and mapping, the parsed document and
// the decoder over it, all read under the exports' rules. A CLamivex exists only fully parsed and never
// changes afterwards.
#ifndef LAMIVEX_EXPORTS_LAMIVEX_H
#define LAMIVEX_EXPORTS_LAMIVEX_H

#include <cstdint>
#include <memory>
#include <vector>

#include "decode/ImageDecoder.h"
#include "file/CoreError.h"
#include "file/ZanFile.h"
#include "format/PsdFile.h"
#include "lamivex.h"

class CLamivex {
  public:
    // Parsing and decoding failures: the core's error (its code is what the exports report).
    using CException = CoreError;

    // Opens, maps and parses path, decoding into the process-wide scratch buffer. Throws
    // CZanFileException or CoreError; std::bad_alloc when memory runs out.
    CLamivex(const char* path, int32_t maxDimension);
    virtual ~CLamivex() = default;
    CLamivex(const CLamivex&) = delete;
    CLamivex& operator=(const CLamivex&) = delete;

    int32_t GetLayerCount() const { return static_cast<int32_t>(psd.layers.size()); }
    int32_t GetImageInfo(ImageInfo* info) const;
    // Decodes layer index (negative: the merged image) as ImageDecoder::GetImage does.
    void GetImage(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                  PixelLayout layout = {}) const {
        decoder->GetImage(index, buffer, bufferSize, bufferRect, layout);
    }
    void GetImagePlain(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                       PixelLayout layout = {}) const {
        decoder->GetImagePlain(index, buffer, bufferSize, bufferRect, layout);
    }
    bool GetImageBanded(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                        PixelLayout layout = {}) const {
        return decoder->GetImageBanded(index, buffer, bufferSize, bufferRect, layout);
    }

    // 303 when a page of the document's file could not be read since it was mapped (the file shrank
    // under it): everything read from it since is void, and so is every later read.
    void CheckFile() const;

    const PsdFile& File() const { return psd; }
    const PsdHeader& Header() const { return psd.header; }
    const std::vector<LayerRecord>& Layers() const { return psd.layers; }

  private:
    CZanFile file;
    CZanFileMapping mapping;
    mutable bool fileChanged = false;  // found by CheckFile
    PsdFile psd;
    std::unique_ptr<ImageDecoder> decoder;
};

#endif
