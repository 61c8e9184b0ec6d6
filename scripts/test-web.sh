#!/usr/bin/env bash
# The JavaScript package's tests (js/test/, node's test runner): lamivex.wasm built with emscripten,
# the package built from it and compared with the native library of the build folder $1 (default
# build/, made by ./test.sh) on the corpora (LAMIVEX_CORPUS, LAMIVEX_CORPUS2) and with ag-psd
# (bench/web), packed and installed into an empty project, and the viewer page in headless Chromium.
# Installs what is missing first; prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
start=$SECONDS
scripts/install-web-deps.sh
wasm=$(scripts/build-wasm.sh)
cmake --build "$build" -j "$(nproc)" --target lamivex_cli lamivex-sample lamivex_fuzz_seeds lamivex_web_reference lamivex_bench_document >/dev/null
npm_ci() { (cd "$1" && npm ci --no-audit --no-fund --loglevel=error); }
npm_ci js
npm_ci bench/web
(cd js && LAMIVEX_WASM=$wasm node scripts/build.mjs)
LAMIVEX_WASM=$wasm LAMIVEX_BUILD=$build node --test js/test/*.test.mjs
echo "web tests: $((SECONDS - start)) s"
