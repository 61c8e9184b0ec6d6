// Where the harness puts a document's bytes so that Lamivex_Open can open them by name.
#ifndef LAMIVEX_FUZZ_HARNESSSTORE_H
#define LAMIVEX_FUZZ_HARNESSSTORE_H

#include <cstddef>
#include <cstdint>
#include <string>

// The name of the one file that holds the input; "" when there is none.
const std::string& MemoryFilePath();

// Replaces the file's contents with data. False when that fails.
bool Store(const uint8_t* data, size_t size);

#endif
