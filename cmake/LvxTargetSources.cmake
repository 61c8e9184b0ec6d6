# lvx_target_sources(<target> <base>...): the one way the build picks a per-target source. For each
# concept <base> implemented once per target it adds <base>_win.cpp on Windows and <base>_posix.cpp
# elsewhere, both side by side in the calling folder (platform/README.md, "Layout and targets").
# WebAssembly (emscripten) is POSIX too, but a page has no such services as files: where a concept
# has a <base>_wasm.cpp beside the others, that one is built for it instead.
function(lvx_target_sources target)
    set(sources)
    foreach(base IN LISTS ARGN)
        if(WIN32)
            list(APPEND sources ${base}_win.cpp)
        elseif(EMSCRIPTEN AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${base}_wasm.cpp)
            list(APPEND sources ${base}_wasm.cpp)
        else()
            list(APPEND sources ${base}_posix.cpp)
        endif()
    endforeach()
    target_sources(${target} PRIVATE ${sources})
endfunction()
