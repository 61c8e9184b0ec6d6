#!/usr/bin/env bash
# Installs the Debian packages the JavaScript package (js/) needs to be built and tested, only those
# that are missing: emscripten for lamivex.wasm, with liblcms2-dev naming the LittleCMS version whose
# sources it compiles and dpkg-dev to unpack them (scripts/debian-source.sh), Chromium for the viewer's
# test, and Node.js with npm where the machine has none (npm's own packages come from
# js/package-lock.json).
set -euo pipefail
here=$(dirname "$0")
packages=(emscripten liblcms2-dev dpkg-dev chromium)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
exec "$here/install-packages.sh" "${packages[@]}"
