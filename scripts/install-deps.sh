#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those that are missing.
set -euo pipefail
packages=(cmake g++ make pkg-config libgtest-dev libpng-dev libdeflate-dev liblcms2-dev libspng-dev imagemagick python3-psd-tools python3-numpy python3-pil python3-dask python3-distributed clang
          python3-pytest python3-setuptools python3-pip python3-venv
          libclang-rt-14-dev valgrind strace)
exec "$(dirname "$0")/install-packages.sh" "${packages[@]}"
