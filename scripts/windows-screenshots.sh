#!/usr/bin/env bash
# The pictures of the plug-in page (docs/plugins.md), written to docs/plugins/: each of the four dialogs as
# a user sees it on Windows (the 64-bit modules under Wine, on Xvfb, in Wine's virtual desktop, which
# draws the title bar and frame), taken by the dialog test program when each dialog first shows; and
# the sample's merged image before and after each of the five effects, made with the Linux build
# (whose colours the Windows modules give byte for byte, see scripts/test-windows-plugins.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
modules=(Colors Button Mollivo Diffuse Umbrino)
docs=$root/docs/plugins
mkdir -p "$docs"

scripts/install-windows-deps.sh
[ -f build-win64/CMakeCache.txt ] || cmake -S . -B build-win64 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build build-win64 -j "$(nproc)" --target "${modules[@]}" plugin_dialog_tests >/dev/null
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lamivex_cli lamivex-sample "${modules[@]}" >/dev/null

export WINEPREFIX=$root/build-win64/plugin-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
scripts/wine-prefix.sh
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# The first dialog of each of these tests is the one the user sees first: the form's initial values.
tests=(Dialogs.ColorsFrameScrollBarsAndEsc Dialogs.ButtonDigitFilterAndCancelButton
       Dialogs.MollivoOverflowShowsTheMessageBox Dialogs.DiffuseOptionsAndCloseBox)
filter=$(IFS=:; echo "${tests[*]}")
xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'wine reg add "HKCU\\Software\\Wine\\X11 Driver" /v Managed /d N /f \
    >/dev/null && LVX_DIALOG_SHOTS="$1" wine explorer /desktop=lamivex,800x600 \
    build-win64/bin/plugin_dialog_tests.exe --gtest_brief=1 --gtest_filter="$2"; status=$?; wineserver -w;
    exit $status' shots "Z:${shots//\//\\}" "$filter"
for name in Colors Button Mollivo Diffuse; do
    /usr/bin/python3 -c 'import sys; from PIL import Image; Image.open(sys.argv[1]).convert("RGB").save(sys.argv[2], optimize=True)' \
        "$shots"/"$name"*.bmp "$docs/dialog-${name,,}.png"
done

# Before and after: the parameters of the "Running effects" examples of docs/plugins.md.
export LAMIVEX_REGISTRY=$shots/registry
build/bin/lamivex-sample "$shots/sample.psd"
build/bin/lamivex extract "$shots/sample.psd" -o "$shots/sample" --crop canvas >/dev/null
cp "$shots/sample/merged.png" "$docs/picture-before.png"
for name in "${modules[@]}"; do build/bin/lamivex register "build/lib/$name.pgs" >/dev/null; done
apply() { build/bin/lamivex apply "$@" >/dev/null; }
apply Colors.Data "$docs/picture-before.png" "$docs/picture-colors.png" --do "set HRGB(0) 0" --do "click btnOk"
apply Button.Data "$docs/picture-before.png" "$docs/picture-button.png" --do "set Hjark 80" --do "click btnOk"
apply --clsid '{C62781F6-61BC-4D85-823D-760C5B658AE9}' "$docs/picture-before.png" "$docs/picture-mollivo.png" \
    --seed 1234 --do "backspace povt 2" --do "type povt 2" --do "click btnOk"
apply Diffuse.Data "$docs/picture-before.png" "$docs/picture-diffuse.png" --clock 43200 --do "option Sverhu" \
    --do "click btnOk"
apply Mollivo.Data "$docs/picture-before.png" "$docs/picture-umbrino.png" --seed 1234 --clock 43200
ls -l "$docs"
