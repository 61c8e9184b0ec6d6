# lvx_lcms2: LittleCMS, through which the document interface converts CMYK, Lab and colour-managed
# documents to sRGB. Linux: Debian's package (liblcms2-dev). Windows and WebAssembly: Debian has no
# MinGW or emscripten build of it, so the Debian sources of the same version (scripts/debian-source.sh
# liblcms2-dev fetches them with apt-get source) are compiled here into a static library: LamivexDoc.dll
# and lamivex.wasm need nothing beside them, and every target converts with the same code.
if(WIN32 OR EMSCRIPTEN)
    set(LVX_LCMS2_SOURCE "" CACHE PATH "LittleCMS's sources (scripts/debian-source.sh liblcms2-dev prints the folder)")
    if(NOT EXISTS "${LVX_LCMS2_SOURCE}/include/lcms2.h")
        message(FATAL_ERROR "LVX_LCMS2_SOURCE must name LittleCMS's sources (scripts/debian-source.sh liblcms2-dev)")
    endif()
    file(GLOB sources ${LVX_LCMS2_SOURCE}/src/*.c)
    add_library(lvx_lcms2 STATIC ${sources})
    target_include_directories(lvx_lcms2 SYSTEM PUBLIC ${LVX_LCMS2_SOURCE}/include)
    # The flags of its own build; its warnings are not ours to fix.
    target_compile_options(lvx_lcms2 PRIVATE -O2 -fvisibility=hidden -w)
else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LCMS2 REQUIRED IMPORTED_TARGET lcms2)
    add_library(lvx_lcms2 INTERFACE)
    target_link_libraries(lvx_lcms2 INTERFACE PkgConfig::LCMS2)
endif()
