#!/usr/bin/env bash
# Builds the fuzzer (clang, libFuzzer, ASan, UBSan, guard-page views) and runs it for the given number
# of seconds (default 600) on the seed corpus. A finding is written to fuzz/crashers/ and fails the run.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
# Two targets share the time: the eight exports (lamivex_fuzz, through a file) and the document
# interface (lamivex_fuzz_document, from memory). Every PSD and PSB file of $LAMIVEX_CORPUS and
# $LAMIVEX_CORPUS2, whatever its size, joins the generated seeds (among them a 1600 x 1200 document of
# groups, a feathered mask and clipping): images up to 4096 x 4096 get their buffers (fuzz/InputOptions.h).
# An input may take up to 300 s: a large real file takes tens of seconds under the instrumentation on a
# loaded machine (the seeds are all run first, whatever the time given).
seconds=${1:-600}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAMIVEX_FUZZ=ON \
    -DLAMIVEX_BUILD_TESTS=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target lamivex_fuzz lamivex_fuzz_document lamivex_fuzz_seeds
seeds=build-fuzz/seeds
rm -rf "$seeds" && mkdir -p "$seeds"
build-fuzz/bin/lamivex_fuzz_seeds "$seeds" --large
for corpus in "${LAMIVEX_CORPUS:-}" "${LAMIVEX_CORPUS2:-}"; do
    if [ -n "$corpus" ] && [ -d "$corpus" ]; then
        find "$corpus" -maxdepth 1 -name '*.ps[db]' -exec cp {} "$seeds" \;
    fi
done
half=$(( (seconds + 1) / 2 ))
for target in lamivex_fuzz lamivex_fuzz_document; do
    corpus=build-fuzz/corpus-$target
    mkdir -p "$corpus"
    echo "== $target, $half s"
    build-fuzz/bin/$target -max_total_time="$half" -rss_limit_mb=4096 -timeout=300 -max_len=4194304 -print_final_stats=1 \
        -dict=fuzz/psd.dict -artifact_prefix=fuzz/crashers/ "$corpus" "$seeds"
done
