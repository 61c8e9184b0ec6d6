// ZIP channel data: a zlib stream that inflates to exactly one plane (or, for the merged image, to all
// its planes one after another), and for compression 3 the prediction Photoshop applies before
// deflating. Inflating is libdeflate's; the eight exports refuse ZIP data and their library does not
// link it, so the decoders reach it only through an Inflater the document interface hands them.
#ifndef LAMIVEX_DECODE_INFLATE_H
#define LAMIVEX_DECODE_INFLATE_H

#include <cstddef>
#include <cstdint>

class Inflater {
  public:
    virtual ~Inflater() = default;
    // Inflates the size bytes at in into exactly capacity bytes at out. Returns the bytes the stream
    // gave: capacity when it gave exactly that many, fewer for a short stream, capacity + 1 when it
    // holds more, and 0 with *damaged set for data that is not a deflate stream.
    virtual uint64_t Inflate(const uint8_t* in, uint64_t size, uint8_t* out, uint64_t capacity,
                             bool* damaged) const = 0;
};

// The inflater of libdeflate: one per thread of work (a document uses one from one thread at a time).
class LibdeflateInflater final : public Inflater {
  public:
    LibdeflateInflater();
    ~LibdeflateInflater() override;
    LibdeflateInflater(const LibdeflateInflater&) = delete;
    LibdeflateInflater& operator=(const LibdeflateInflater&) = delete;
    uint64_t Inflate(const uint8_t* in, uint64_t size, uint8_t* out, uint64_t capacity,
                     bool* damaged) const override;

  private:
    struct libdeflate_decompressor* decompressor;
};

// Undoes Photoshop's prediction in place (decode/Prediction.cpp, in the core of both libraries) over rows rows of width samples of depth bits, stored
// big-endian: 8 and 16 bits are deltas from the sample to the left; 32 bits are the row's bytes split
// into four planes (all first bytes of the row's samples, then all second bytes ...), then deltas of
// bytes. 16- and 32-bit samples come out in host order (native samples, decode/NativeSamples.h), 8-bit
// ones as they are; scratch holds at least width * 4 bytes (32 bits only).
void UndoPrediction(uint8_t* data, uint64_t width, uint64_t rows, int depth, uint8_t* scratch);

#endif
