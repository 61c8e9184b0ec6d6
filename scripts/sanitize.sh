#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer (files mapped before a guard
# page) into build-asan and runs every test there.
set -euo pipefail
cd "$(dirname "$0")/.."
# clang: it compiles the instrumented code about three times as fast as GCC.
scripts/build.sh build-asan -DLAMIVEX_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cd build-asan && ctest --output-on-failure -j "$(nproc)"
