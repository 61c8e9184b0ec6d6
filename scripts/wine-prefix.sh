#!/usr/bin/env bash
# Makes the Wine prefix $WINEPREFIX if it is missing, and gives it Wine's own interface fonts: Debian's
# Wine leaves a new prefix's Fonts folder empty, so dialogs fall back to a wider font that cuts their
# labels off and the title bar's buttons show as letters. With Tahoma and Marlett they look as on
# Windows.
set -euo pipefail
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "== creating the Wine prefix $WINEPREFIX"
    wine wineboot --init >/dev/null 2>&1
    wineserver -w
fi
fonts=$WINEPREFIX/drive_c/windows/Fonts
mkdir -p "$fonts"
for font in tahoma.ttf tahomabd.ttf marlett.ttf; do
    [ -f "$fonts/$font" ] || cp "/usr/share/wine/fonts/$font" "$fonts/"
done
