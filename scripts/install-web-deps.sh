#!/usr/bin/env bash
# Installs the Debian packages the JavaScript package (js/) needs to be built and tested, only those
# that are missing: emscripten for lamivex.wasm, Chromium for the viewer's test, and Node.js with npm
# where the machine has none (npm's own packages come from js/package-lock.json).
set -euo pipefail
here=$(dirname "$0")
packages=(emscripten chromium)
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
exec "$here/install-packages.sh" "${packages[@]}"
