# The sanitizer runtime of a LAMIVEX_SANITIZE build, which every program and library of it shares.
# Sets LVX_SANITIZER_ENV, the environment in which a program that is not sanitized (the Python
# interpreter) uses the build's libraries: the runtime loaded first, no leak report (the interpreter's
# own allocations would be reported), and no report of psd-tools' aggdraw, whose C++ frees with delete
# what it allocated with new[] (not ours to mend; the C++ tests check the library's own pairs). And
# LVX_SANITIZER_FLAGS, the compiler and linker flags of a program built outside the project against
# the libraries. Both are empty in other builds.
#
# GCC links its shared runtimes (libasan, libubsan) into programs and libraries alike. Clang, which
# compiles the instrumented code about three times as fast, links its runtime statically into programs
# only; here every program and library takes its shared runtime instead (which holds UBSan's too),
# found through the run path, so that a program started with the runtime preloaded (by the Python
# tests) has one runtime, not two. The fuzz targets keep clang's default.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
        OUTPUT_VARIABLE LVX_SANITIZER_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(lvx_runtime_dir "${LVX_SANITIZER_PRELOAD}" DIRECTORY)
    set(LVX_SANITIZER_FLAGS "-fsanitize=address,undefined -shared-libasan -Wl,-rpath,${lvx_runtime_dir}")
    if(NOT LAMIVEX_FUZZ)
        add_link_options(-shared-libasan -Wl,-rpath,${lvx_runtime_dir})
    endif()
else()
    foreach(runtime asan ubsan)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime}.so
            OUTPUT_VARIABLE lvx_${runtime} OUTPUT_STRIP_TRAILING_WHITESPACE)
    endforeach()
    set(LVX_SANITIZER_PRELOAD "${lvx_asan}:${lvx_ubsan}")
    set(LVX_SANITIZER_FLAGS "-fsanitize=address,undefined")
endif()
set(LVX_SANITIZER_ENV "LD_PRELOAD=${LVX_SANITIZER_PRELOAD}"
    "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0")
