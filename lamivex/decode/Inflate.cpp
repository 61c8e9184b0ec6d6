#include "decode/Inflate.h"

#include <libdeflate.h>

#include <new>

LibdeflateInflater::LibdeflateInflater() : decompressor(libdeflate_alloc_decompressor()) {
    if (decompressor == nullptr) throw std::bad_alloc();
}

LibdeflateInflater::~LibdeflateInflater() {
    libdeflate_free_decompressor(decompressor);
}

uint64_t LibdeflateInflater::Inflate(const uint8_t* in, uint64_t size, uint8_t* out, uint64_t capacity,
                                     bool* damaged) const {
    *damaged = false;
    if (size > SIZE_MAX || capacity > SIZE_MAX) {
        *damaged = true;
        return 0;
    }
    size_t got = 0;
    // Photoshop writes zlib streams; a writer that stores bare deflate data is read as well.
    libdeflate_result result = libdeflate_zlib_decompress(decompressor, in, static_cast<size_t>(size), out,
                                                          static_cast<size_t>(capacity), &got);
    if (result == LIBDEFLATE_BAD_DATA)
        result = libdeflate_deflate_decompress(decompressor, in, static_cast<size_t>(size), out,
                                               static_cast<size_t>(capacity), &got);
    switch (result) {
        case LIBDEFLATE_SUCCESS:
            return got;
        case LIBDEFLATE_INSUFFICIENT_SPACE:
            return capacity + 1;
        default:
            *damaged = true;
            return 0;
    }
}
