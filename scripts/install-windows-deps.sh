#!/usr/bin/env bash
# Installs what the Windows builds and their Wine tests need, only the packages that are missing. Where
# the machine runs 32-bit programs (scripts/runs-32bit.sh), also Wine's 32-bit loader (wine32 of the
# i386 architecture), which runs the 32-bit build's programs beside the 64-bit ones. Elsewhere wine32
# must stay away: with it installed, the wine command picks the 32-bit loader, which then fails.
set -euo pipefail
cd "$(dirname "$0")"
# libdeflate-dev and liblcms2-dev name the versions whose sources the Windows builds compile, and
# dpkg-dev unpacks them (scripts/debian-source.sh).
packages=(cmake make g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-x86-64
          binutils-mingw-w64-i686 googletest wine wine64 python3-pil libwine-dev xvfb xauth fonts-wine
          libdeflate-dev liblcms2-dev dpkg-dev)
./install-packages.sh "${packages[@]}"
if ./runs-32bit.sh && ! ./install-packages.sh --check wine32:i386; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "the 32-bit Windows tests need wine32:i386 (as root: dpkg --add-architecture i386, then" \
             "apt-get update && apt-get install wine32:i386); without it they are skipped" >&2
        exit 0
    fi
    dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
    ./install-packages.sh wine32:i386
fi
