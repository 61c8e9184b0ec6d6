// One run of the whole public interface over a document's bytes, as the fuzzer and the replay of
// fuzz/crashers/ use it.
#ifndef LAMIVEX_FUZZ_HARNESS_H
#define LAMIVEX_FUZZ_HARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "InputOptions.h"

// Opens the bytes as a document (with the size limit of InputOptions.h), describes and decodes the
// merged image and every layer into buffers sized from their information (images of more than maxPixels
// pixels get a smaller buffer and must be refused), crops the results and closes. Returns an empty
// string when every export answered one of its documented codes, else what went wrong.
std::string ExerciseDocument(const uint8_t* data, size_t size, uint64_t maxPixels = kFuzzPixels);

#endif
