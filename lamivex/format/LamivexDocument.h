// The open PSD document: its file and mapping, the located sections, the layer records and the
// decoder. A CLamivex exists only fully parsed and never changes afterwards.
#ifndef LAMIVEX_LAMIVEXDOCUMENT_H
#define LAMIVEX_LAMIVEXDOCUMENT_H

#include <cstdint>
#include <optional>
#include <vector>

#include "decode/ImagePlan.h"
#include "decode/PsdDecomp.h"
#include "file/ZanFile.h"
#include "file/ZanReader.h"
#include "format/LayerRecord.h"
#include "format/PsdHeader.h"
#include "lamivex.h"

// How an image is delivered: the byte order of its pixels and whether the user mask takes part.
struct PixelLayout {
    bool rgba = false;        // red in byte 0; otherwise blue, as the eight exports deliver
    bool ignoreMask = false;  // leave the user mask out of alpha, as a disabled mask is left out
};

class CLamivex {
  public:
    // Thrown by value for parsing and decoding failures; carries the result code and, for the message
    // of the document interface, what was being read. The eight exports look at the code alone.
    struct CException {
        int32_t code;
        const char* part = nullptr;  // what was being read ("the mask data"), or what is wrong with it
        int32_t layer = -1;          // the layer record it belongs to, or -1
        uint64_t end = 0;            // 303 for a read past the file: the offset the read had to reach
        uint32_t value = 0;          // 314: the compression code met
    };

    // Opens, maps and parses path, decoding into the process-wide scratch buffer. Throws
    // CZanFileException or CException; std::bad_alloc when memory runs out.
    CLamivex(const char* path, int32_t maxDimension);
    // A document over size bytes at bytes, which must outlive it, decoding into scratch. Nothing is read
    // until Parse, so that after a failure the records read so far can still name where it failed.
    CLamivex(const uint8_t* bytes, uint64_t size, CZanScratch& scratch);
    virtual ~CLamivex() = default;
    CLamivex(const CLamivex&) = delete;
    CLamivex& operator=(const CLamivex&) = delete;

    // Runs the whole parse once. Throws CException (codes as the constructor from a path); 315 for the
    // canvas or a plane of more than maxPixels pixels (the part, layer and area in the exception).
    void Parse(int32_t maxDimension, uint64_t maxPixels = LAMIVEX_MAX_PLANE_AREA);

    int32_t GetLayerCount() const { return static_cast<int32_t>(layers.size()); }
    int32_t GetImageInfo(ImageInfo* info) const;
    // Decodes layer index (negative: the merged image) into buffer and sets *bufferRect. Throws
    // CException (311, 303, 1) before touching the buffer, and CZanPsdDecompException 310 or
    // CException 303 for damaged channel data, leaving the fill and the channels done before it.
    void GetImage(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                  PixelLayout layout = {}) const;

    // The same result by the straightforward route: one whole plane at a time into the scratch buffer,
    // scattered into its byte lane. GetImage decodes in bands of rows instead and takes this route for
    // whatever the bands cannot (damaged data, above all, so that a failure leaves exactly this state).
    void GetImagePlain(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                       PixelLayout layout = {}) const;

    // The banded route alone: true when it took the image (the buffer then holds the result), false
    // when it declined. For tests that must know the route ran.
    bool GetImageBanded(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                        PixelLayout layout = {}) const;

    // Decodes the user mask plane of layer index (its last -2 channel) into buffer: one byte a pixel of
    // the mask rectangle, which *maskRect receives. A layer without a mask plane, or whose rectangle is
    // empty, writes nothing and gives an empty rectangle. Throws as GetImage; 1 when the buffer is
    // smaller than the plane.
    void GetMask(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* maskRect) const;

    // For a caller that reads the planes itself, row by row (the compositor): the plan of layer index's
    // pixels in red-green-blue-alpha lanes with the user mask left out, as GetImage makes it. It lives
    // in this document's plan store: valid until the next plan or decode. Throws CException 311, 303.
    ImagePlan PlanLayer(int32_t index) const;
    // Plans a plane that PlanLayer steps over (the real user mask, channel -3) over rect, the rectangle
    // its mask data gives it. False when its compression code or raw bytes lie outside the file
    // (run-length rows are proven as they are read).
    bool PlanSkippedPlane(PlanePlan& plane, const lvx::RECT& rect) const;
    // The bounded reader over the document's bytes, for proving the rows of a plan.
    const CZanReader& Reader() const { return reader; }

    // What the parse found, for the document interface.
    const PsdHeader& Header() const { return header; }
    const std::vector<LayerRecord>& Layers() const { return layers; }
    // The version-information resource's word on the merged image: false when Photoshop says the
    // stored one is not the flattened document. True without that resource.
    bool HasRealMergedImage() const { return realMergedImage; }
    // Every image resource block, in file order.
    const std::vector<ResourceBlock>& Resources() const { return resources; }
    // The document's own additional information: the bytes after the global layer mask information,
    // up to the merged image (empty for a document without a layer section).
    CZanBytes DocumentInfo() const;
    // The global light of layer effects (resources 1037 and 1049), in degrees; Photoshop's defaults
    // without them.
    int32_t GlobalAngle() const { return globalAngle; }
    int32_t GlobalAltitude() const { return globalAltitude; }
    // Offset of p from the first byte of the document.
    uint64_t OffsetOf(const uint8_t* p) const { return static_cast<uint64_t>(p - reader.Start()); }
    uint64_t Size() const { return reader.Size(); }
    // The merged image data: its compression code, at least.
    const uint8_t* MergedImageData() const { return imageData; }

  private:
    void LocateSections();
    void ValidateHeader(int32_t maxDimension);
    void ReadImageResources();
    void ReadLayerGroups(const uint8_t* sizeField);
    void ReadVersionInfo(const uint8_t* data, uint32_t size);
    void ReadLayerRecords();
    void ReadLayerMask(const uint8_t* lengthField, LayerMask& mask) const;
    const uint8_t* ReadAdditionalInfo(const uint8_t* position, LayerRecord& record) const;
    void ReadUnicodeName(const uint8_t* countField, char* name) const;
    void LocateChannelData();
    void SizeScratchBuffer(uint64_t maxPixels);
    void SizePlanStore();

    struct ImageSource {
        lvx::RECT rect;
        const LayerRecord* layer;  // null for the merged image
    };
    // The image of index: 311 for an index not below the layer count, 303 for an inverted rectangle.
    ImageSource SelectImage(int32_t index) const;
    // The bytes of buffer the decode may write: the caller's size, 0 for a null buffer, which holds no
    // bytes. 1 when they cannot hold the image.
    uint32_t UsableSize(const ImageSource& source, const uint8_t* buffer, uint32_t bufferSize) const;
    ImagePlan PlanImage(const ImageSource& source, PixelLayout layout) const;
    uint64_t PlanPlane(PlanePlan& plane, uint64_t at, uint64_t rows) const;
    void DecodePlain(const ImagePlan& plan, uint8_t* buffer, uint32_t bufferSize) const;
    bool DecodeBanded(const ImagePlan& plan, uint8_t* buffer, uint32_t bufferSize) const;

    void WritePlane(uint8_t* buffer, const uint8_t* plane, const PlanePlan& p, const lvx::RECT& bounds,
                    const lvx::RECT& maskRect) const;
    void ApplyMaskOutside(uint8_t* buffer, const lvx::RECT& bounds, const lvx::RECT& maskRect,
                          uint8_t defaultColor) const;
    void DecodePlane(const PlanePlan& plane) const;

    // Bounded access to the mapped file through the reader: a field is read only once its whole extent
    // is known to lie inside the file, else 303 naming what was being read.
    [[noreturn]] void OutOfFile(uint64_t end) const;
    [[noreturn]] void Damaged(const char* what) const;
    void Reading(const char* part, int32_t layer = -1) const { reading = ReadingAt{part, layer}; }
    void CheckPosition(const uint8_t* position) const;
    CZanBytes Bytes(const uint8_t* position, uint64_t length) const;
    void CheckRange(const uint8_t* position, uint64_t length) const;
    const uint8_t* Advance(const uint8_t* position, uint64_t offset) const;
    const uint8_t* FileEnd() const { return reader.Start() + reader.Size(); }
    uint8_t Read8(const uint8_t* p) const;
    uint16_t Read16(const uint8_t* p) const;
    uint32_t Read32(const uint8_t* p) const;
    lvx::RECT ReadRect(const uint8_t* p) const;

    // Only a document opened from a path owns its file; one over memory has neither.
    std::optional<CZanFile> file;
    std::optional<CZanFileMapping> mapping;
    CZanReader reader;
    const uint8_t* fileStart = nullptr;
    const uint8_t* colorModeData = nullptr;
    const uint8_t* imageResources = nullptr;
    const uint8_t* layerAndMaskInfo = nullptr;
    const uint8_t* imageData = nullptr;
    const uint8_t* layerInfo = nullptr;
    const uint8_t* globalLayerMaskInfo = nullptr;
    const uint8_t* layerCountField = nullptr;
    PsdHeader header{};
    int16_t layerCount = 0;
    std::vector<LayerRecord> layers;
    std::vector<ResourceBlock> resources;
    CZanPsdDecomp decomp;
    const uint8_t* channelDataStart = nullptr;
    bool realMergedImage = true;
    int32_t globalAngle = 120;
    int32_t globalAltitude = 30;
    // What the parse or a decode is reading, for the message of a failure.
    struct ReadingAt {
        const char* part;
        int32_t layer;
    };
    mutable ReadingAt reading{"the file header", -1};
    // Room for the plan of the image with the most channels, made at open so that a decode allocates
    // nothing. Written by every decode: the document is used from one thread at a time.
    mutable std::vector<PlanePlan> planStore;
};

#endif
