#!/usr/bin/env bash
# Builds lamivex.wasm (the document interface as WebAssembly, wasm/) with Debian's emscripten into
# build-wasm/ (or $1), installing emscripten first when it is missing, and prints the module's path.
# The JavaScript package (js/) takes the module from there. LittleCMS is compiled from Debian's sources
# (scripts/debian-source.sh), as for Windows.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${1:-build-wasm}")
command -v emcc >/dev/null || scripts/install-packages.sh emscripten >&2
# emcc's JavaScript optimizer needs acorn, which Debian installs where only Debian's node looks.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
# The libraries the core links are compiled from Debian's sources, as for Windows.
libdeflate=$(scripts/debian-source.sh libdeflate-dev)
lcms2=$(scripts/debian-source.sh liblcms2-dev)
sources=(-DLVX_LIBDEFLATE_SOURCE="$libdeflate" -DLVX_LCMS2_SOURCE="$lcms2")
emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${sources[@]}" -Wno-dev >/dev/null 2>&1 ||
    emcmake cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "${sources[@]}" -Wno-dev >&2
cmake --build "$dir" -j "$(nproc)" --target lamivex_wasm >&2
echo "$dir/wasm/lamivex.wasm"
