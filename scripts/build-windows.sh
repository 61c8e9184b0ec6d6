#!/usr/bin/env bash
# Cross-builds the Windows targets with MinGW-w64: 64-bit into build-win64/, 32-bit into build-win32/.
# Arguments go to CMake's configure step of both builds.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-windows-deps.sh
libdeflate=$(scripts/debian-source.sh libdeflate-dev)
lcms2=$(scripts/debian-source.sh liblcms2-dev)
# Optimised as the Linux build (-O2), without debug information, which costs MinGW a quarter of the
# compile time and which no test reads (configure with RelWithDebInfo by hand to debug under winedbg).
for target in win64:x86_64 win32:i686; do
    dir=build-${target%%:*}
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-${target##*:}.cmake" -DLVX_LIBDEFLATE_SOURCE="$libdeflate" -DLVX_LCMS2_SOURCE="$lcms2" \
        "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)"
done
