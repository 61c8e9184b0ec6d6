#!/usr/bin/env bash
# Builds both Windows targets, then tests them: the 64-bit test programs under Wine (headless), the
# modules of both builds statically (exports, ordinals, imports, 32-bit calling convention), and
# lamivex.exe against the Linux lamivex on the sample and on $LAMIVEX_CORPUS. The 32-bit build cannot
# run here: this kind of machine runs no 32-bit code.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh

# One Wine prefix inside the build folder, made once and shared by every test program.
export WINEPREFIX="$PWD/build-win64/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
scripts/wine-prefix.sh
# A server that stays up for the whole run: every Wine start then costs about a third as much.
wineserver -p
# The prefix's services start with the first program: start them here, since started under ctest they
# would keep its output pipe open and ctest would wait for them to the test's timeout.
wine cmd /c exit >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true' EXIT
corpus=${LAMIVEX_CORPUS:-}
if [ -n "$corpus" ]; then export LAMIVEX_CORPUS="$(wine winepath -w "$corpus" 2>/dev/null)"; fi

echo "== Windows 64-bit tests under Wine"
status=0
(cd build-win64 && ctest --output-on-failure -j "$(nproc)") || status=1
export LAMIVEX_CORPUS="$corpus"

echo "== static checks of the modules"
tests/windows/check_modules.py x86_64-w64-mingw32-objdump build-win64 64 || status=1
tests/windows/check_modules.py i686-w64-mingw32-objdump build-win32 32 || status=1

echo "== lamivex.exe against the Linux lamivex"
if [ ! -x build/bin/lamivex ] || [ ! -f build/samples/sample.psd ]; then
    scripts/install-deps.sh
    LAMIVEX_BUILD_TARGETS="lamivex_cli lamivex_sample_document" scripts/build.sh build >/dev/null
fi
shopt -s nullglob
documents=(build/samples/sample.psd)
if [ -n "$corpus" ]; then documents+=("$corpus"/*.psd "$corpus"/*.psb); fi
tests/windows/compare_with_linux.py build/bin/lamivex build-win64/bin/lamivex.exe "${documents[@]}" | tail -n 25 ||
    status=1
echo "== plug-in modules"
scripts/test-windows-plugins.sh || status=1
exit $status
