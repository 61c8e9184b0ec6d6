# lvx_libdeflate: libdeflate, with which the document interface inflates ZIP channel data and the PNG
# writer deflates, on every target. Linux: Debian's
# package (libdeflate-dev). Windows: Debian has no MinGW build of it, so the Debian sources of the same
# version (scripts/debian-source.sh fetches them with apt-get source) are compiled here into a
# static library: lamivex.exe needs no DLL beside it, and both targets write the same PNG bytes.
# WebAssembly (scripts/build-wasm.sh) compiles the same sources with emscripten.
if(WIN32 OR EMSCRIPTEN)
    set(LVX_LIBDEFLATE_SOURCE "" CACHE PATH "libdeflate's sources (scripts/debian-source.sh libdeflate-dev prints the folder)")
    if(NOT EXISTS "${LVX_LIBDEFLATE_SOURCE}/libdeflate.h")
        message(FATAL_ERROR "LVX_LIBDEFLATE_SOURCE must name libdeflate's sources (scripts/debian-source.sh libdeflate-dev)")
    endif()
    set(sources lib/adler32.c lib/crc32.c lib/deflate_compress.c lib/deflate_decompress.c lib/utils.c
                lib/x86/cpu_features.c lib/zlib_compress.c lib/zlib_decompress.c)
    list(TRANSFORM sources PREPEND ${LVX_LIBDEFLATE_SOURCE}/)
    add_library(lvx_libdeflate STATIC ${sources})
    target_include_directories(lvx_libdeflate PUBLIC ${LVX_LIBDEFLATE_SOURCE})
    # The flags of libdeflate's own Makefile; its warnings are not ours to fix.
    target_compile_options(lvx_libdeflate PRIVATE -O2 -fomit-frame-pointer -std=c99 -fvisibility=hidden -w)
    target_compile_definitions(lvx_libdeflate PRIVATE _ANSI_SOURCE)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
    add_library(lvx_libdeflate INTERFACE)
    target_link_libraries(lvx_libdeflate INTERFACE PkgConfig::LIBDEFLATE)
endif()
