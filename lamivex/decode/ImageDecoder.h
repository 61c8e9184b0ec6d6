// Decoding the images of a parsed document: a layer or the merged image into interleaved 8-bit pixels
// (the eight exports' bytes, and the document interface's for 8-bit RGB documents), a user mask as its
// own plane, any channel as a native plane at the document's depth, and the plans that the compositor
// reads planes row by row from. Each decode proves the bytes it reads against the file first (the plan,
// ImagePlan.h) and decodes into scratch memory sized once, when the document was opened.
#ifndef LAMIVEX_DECODE_IMAGEDECODER_H
#define LAMIVEX_DECODE_IMAGEDECODER_H

#include <cstdint>
#include <vector>

#include "decode/ImagePlan.h"
#include "decode/Inflate.h"
#include "decode/PsdDecomp.h"
#include "format/PsdFile.h"

// How an image is delivered: the byte order of its pixels and whether the user mask takes part.
struct PixelLayout {
    bool rgba = false;        // red in byte 0; otherwise blue, as the eight exports deliver
    bool ignoreMask = false;  // leave the user mask out of alpha, as a disabled mask is left out
};

// Where a channel's stored bytes are found.
enum class ChannelPositions : uint8_t {
    // Where decoding the channel before it stopped: the eight exports' reading.
    kDecoded,
    // At the stored length of the channels before it (the channel table), each channel read only
    // within its own length: the document interface's, so that a row table that ends early leaves no
    // gap, and a damaged channel cannot reach into the next.
    kStoredLengths
};

class ImageDecoder {
  public:
    // Decodes file's images into decomp's scratch memory; inflater (null: ZIP data is refused) and file
    // must outlive the decoder. Sizes the scratch memory and the plan store for the largest plane.
    // Throws std::bad_alloc.
    ImageDecoder(const PsdFile& file, CZanPsdDecomp decomp, ChannelPositions positions,
                 const Inflater* inflater = nullptr);

    const PsdFile& File() const { return file; }
    const CZanReader& Reader() const { return file.reader; }

    // Decodes layer index (negative: the merged image) into buffer and sets *bufferRect, as
    // Lamivex_GetImage does (the merged image's channels 3 and up all go to alpha). Throws CoreError
    // (311, 303, 1) before touching the buffer, and CoreError 310 or 303 for damaged channel data,
    // leaving the fill and the channels done before it.
    void GetImage(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                  PixelLayout layout = {}) const;
    // The same result by the straightforward route: one whole plane at a time into the scratch memory,
    // scattered into its byte lane. GetImage decodes in bands of rows instead and takes this route for
    // whatever the bands cannot (damaged data, above all, so that a failure leaves exactly this state).
    void GetImagePlain(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                       PixelLayout layout = {}) const;
    // The banded route alone: true when it took the image (the buffer then holds the result), false
    // when it declined. For tests that must know the route ran.
    bool GetImageBanded(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* bufferRect,
                        PixelLayout layout = {}) const;

    // The merged image of an 8-bit RGB document as Photoshop means it: channel 3 is its transparency
    // when transparent is set (the caller's rule), and no other extra channel takes part. Throws as
    // GetImage.
    void GetMerged(bool transparent, uint8_t* buffer, uint32_t bufferSize, PixelLayout layout) const;

    // Decodes the user mask plane of layer index (its last -2 channel) into buffer: one byte a pixel of
    // the mask rectangle, which *maskRect receives. A layer without a mask plane, or whose rectangle is
    // empty, writes nothing and gives an empty rectangle. Throws as GetImage; 1 when the buffer is
    // smaller than the plane.
    void GetMask(int32_t index, uint8_t* buffer, uint32_t bufferSize, lvx::RECT* maskRect) const;

    // For a caller that reads the planes itself, row by row (the compositor): the plan of layer index's
    // pixels in red-green-blue-alpha lanes with the user mask left out, as GetImage makes it. It lives
    // in this decoder's plan store: valid until the next plan or decode. Throws CoreError 311, 303.
    ImagePlan PlanLayer(int32_t index) const;
    // Plans a plane that PlanLayer steps over (the real user mask, channel -3) over rect, the rectangle
    // its mask data gives it. False when its compression code or raw bytes lie outside the file
    // (run-length rows are proven as they are read).
    bool PlanSkippedPlane(PlanePlan& plane, const lvx::RECT& rect) const;

    // Plans channel k of layer index (negative: the merged image) as it is stored, alone. Throws
    // CoreError 311, 303.
    PlanePlan PlanChannel(int32_t index, size_t k) const;
    // Decodes a planned channel into out, which holds NativeBytes of its rectangle: samples at the
    // document's depth in host order (uint8_t, uint16_t, float; 1-bit data one byte a pixel, 0 or 1).
    // Throws CoreError: 310 corrupt run-length data, 320 ZIP data that does not inflate to exactly the
    // plane, 303 data past the channel or the file, 314 ZIP data without an inflater.
    void DecodeNative(const PlanePlan& plane, uint8_t* out) const;
    // Bytes of a native plane of rect.
    uint64_t NativeBytes(const lvx::RECT& rect) const;

  private:
    struct ImageSource {
        lvx::RECT rect;
        const LayerRecord* layer;  // null for the merged image
        int32_t index;             // the layer record, or CoreError::kMergedImage
    };
    // The image of index: 311 for an index not below the layer count, 303 for an inverted rectangle.
    ImageSource SelectImage(int32_t index) const;
    // The bytes of buffer the decode may write: the caller's size, 0 for a null buffer, which holds no
    // bytes. 1 when they cannot hold the image.
    uint32_t UsableSize(const ImageSource& source, const uint8_t* buffer, uint32_t bufferSize) const;
    ImagePlan PlanImage(const ImageSource& source, PixelLayout layout, int mergedAlpha = -1) const;
    uint64_t PlanPlane(PlanePlan& plane, uint64_t at, uint64_t rows) const;
    Compression CompressionOf(uint16_t stored) const;
    void DecodePlain(const ImagePlan& plan, uint8_t* buffer, uint32_t bufferSize) const;
    bool DecodeBanded(const ImagePlan& plan, uint8_t* buffer, uint32_t bufferSize) const;
    void WritePlane(uint8_t* buffer, const uint8_t* plane, const PlanePlan& p, const lvx::RECT& bounds,
                    const lvx::RECT& maskRect) const;
    void ApplyMaskOutside(uint8_t* buffer, const lvx::RECT& bounds, const lvx::RECT& maskRect,
                          uint8_t defaultColor) const;
    void DecodePlane(const PlanePlan& plane) const;
    [[noreturn]] void Damaged(const char* what, int32_t index) const;

    const PsdFile& file;
    CZanPsdDecomp decomp;
    ChannelPositions positions;
    const Inflater* inflater;
    // Room for the plan of the image with the most channels, made at open so that a decode allocates
    // nothing. Written by every decode: the document is used from one thread at a time.
    mutable std::vector<PlanePlan> planStore;
};

#endif
