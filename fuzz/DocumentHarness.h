// One run of the whole document interface over a document's bytes, opened from memory, as its fuzz
// target and the robustness tests use it.
#ifndef LAMIVEX_FUZZ_DOCUMENTHARNESS_H
#define LAMIVEX_FUZZ_DOCUMENTHARNESS_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "InputOptions.h"

// Opens the bytes from memory (with the size limit of InputOptions.h), describes the document and every
// layer, decodes every layer with each decode option (RGBA or BGRA, with or without its mask, colour
// managed, 16 bits), every channel as its native plane, every mask and the merged image in each order
// and depth into buffers of their size (images of more than maxPixels pixels get a smaller buffer and
// must be refused), then composites it: as it is, in BGRA on a colour with layers hidden and shown,
// each of its first groups alone on a colour with the hidden layers shown, with one index in both
// lists, and with each kind of wrong argument. Returns an empty string when every call answered as
// documented (codes, messages, a consistent tree, names in UTF-8), else what went wrong.
std::string ExerciseDocumentInterface(const uint8_t* data, size_t size, uint64_t maxPixels = kFuzzPixels);

#endif
