#!/usr/bin/env bash
# Configures and builds into build/ (or $1), passing the remaining arguments to CMake. Builds every
# target, or only those named in LAMIVEX_BUILD_TARGETS (space-separated) and what they need.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build}
shift || true
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
# shellcheck disable=SC2086 # a list of names, split on purpose
cmake --build "$dir" -j "$(nproc)" ${LAMIVEX_BUILD_TARGETS:+--target $LAMIVEX_BUILD_TARGETS}
