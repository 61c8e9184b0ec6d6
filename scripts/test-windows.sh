#!/usr/bin/env bash
# Builds both Windows targets, then tests them under Wine (headless): each build's test programs, the
# modules of both builds statically (exports, ordinals, imports, 32-bit calling convention), and each
# build's lamivex.exe against the Linux lamivex on the sample and on $LAMIVEX_CORPUS, and with a document
# cut under it by a Linux program (pages gone from its views, as on a failing share); then the plug-in
# modules (scripts/test-windows-plugins.sh). The 32-bit build runs where the machine runs 32-bit
# programs (scripts/windows-bitnesses.sh says which run, and why not); elsewhere it is only checked
# statically. Prints how long the whole took.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
scripts/build-windows.sh
read -r -a bitnesses <<<"$(scripts/windows-bitnesses.sh)"
export LVX_WINDOWS_BITNESSES="${bitnesses[*]}"

# One Wine prefix inside the 64-bit build folder, made once and shared by the test programs of both
# builds (a 64-bit prefix holds the 32-bit side too, where the 32-bit loader is installed).
export WINEPREFIX="$PWD/build-win64/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
scripts/wine-prefix.sh
# A server that stays up for the whole run: every Wine start then costs about a third as much.
wineserver -p
# The prefix's services start with the first program: start them here, since started under ctest they
# would keep its output pipe open and ctest would wait for them to the test's timeout.
wine cmd /c exit >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT
corpus=${LAMIVEX_CORPUS:-}
status=0
for bits in "${bitnesses[@]}"; do
    echo "== Windows $bits-bit tests under Wine ($(( SECONDS - start )) s so far)"
    if [ -n "$corpus" ]; then export LAMIVEX_CORPUS="$(wine winepath -w "$corpus" 2>/dev/null)"; fi
    (cd "build-win$bits" && ctest --output-on-failure -j "$(nproc)") || status=1
    export LAMIVEX_CORPUS="$corpus"
done

echo "== static checks of the modules"
tests/windows/check_modules.py x86_64-w64-mingw32-objdump build-win64 64 || status=1
tests/windows/check_modules.py i686-w64-mingw32-objdump build-win32 32 || status=1

if [ ! -x build/bin/lamivex ] || [ ! -f build/samples/sample.psd ]; then
    scripts/install-deps.sh
    LAMIVEX_BUILD_TARGETS="lamivex_cli lamivex_sample_document" scripts/build.sh build >/dev/null
fi
shopt -s nullglob
documents=(build/samples/sample.psd)
if [ -n "$corpus" ]; then documents+=("$corpus"/*.psd "$corpus"/*.psb); fi
for bits in "${bitnesses[@]}"; do
    echo "== $bits-bit lamivex.exe against the Linux lamivex ($(( SECONDS - start )) s so far)"
    tests/windows/compare_with_linux.py build/bin/lamivex "build-win$bits/bin/lamivex.exe" "${documents[@]}" |
        tail -n 25 || status=1
done
for bits in "${bitnesses[@]}"; do
    echo "== $bits-bit lamivex.exe: a document cut while extract --jobs 2 reads it"
    python3 -B tests/host/file_change_test.py "build-win$bits/bin/lamivex.exe" "build-win$bits/file-change-work" ||
        status=1
done
echo "== plug-in modules ($(( SECONDS - start )) s so far)"
scripts/test-windows-plugins.sh || status=1
echo "== Windows builds and tests took $(( SECONDS - start )) s"
exit $status
