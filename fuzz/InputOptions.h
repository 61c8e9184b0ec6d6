// What a fuzz input asks of the harness beyond its document bytes. The document is the whole input,
// opened with the program's size limit (30001 pixels a side), so that real files of every size are
// read as the program reads them. An input that ends with the eight bytes "LVXD" and a big-endian
// 32-bit number chooses that number as the size limit instead (the fuzzer finds the marker in
// psd.dict): the refusals of small limits, zero and negative ones stay reachable. The trailer stays part
// of the document's bytes, past the data a document locates.
#ifndef LAMIVEX_FUZZ_INPUTOPTIONS_H
#define LAMIVEX_FUZZ_INPUTOPTIONS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// The pixels an image may have for the harnesses to give it a buffer of its size (64 MiB of RGBA, 128 MiB
// at 16 bits): a larger one gets a smaller buffer, which must be refused. Canvases and layers of 4096 x
// 4096 are decoded and composited whole. Not the library's gigapixel budget: under the fuzzer's
// instrumentation a composite of 16 million pixels already takes a minute, and every input must finish
// well inside the run's time limit.
constexpr uint64_t kFuzzPixels = uint64_t{1} << 24;

inline int32_t MaxDimensionOf(const uint8_t* data, size_t size) {
    if (size < 8 || std::memcmp(data + size - 8, "LVXD", 4) != 0) return 30001;
    const uint8_t* t = data + size - 4;
    return static_cast<int32_t>(uint32_t{t[0]} << 24 | uint32_t{t[1]} << 16 | uint32_t{t[2]} << 8 | t[3]);
}

#endif
