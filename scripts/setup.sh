#!/usr/bin/env bash
# Installs the Debian packages that are missing, then configures a build
# folder with warnings as errors. scripts/run.sh and scripts/test.sh both
# configure through it with the same flags, so the one build folder they
# share keeps its objects from one command to the other.
# Usage: scripts/setup.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true

packages=(cmake g++ pkg-config libsdl2-dev libsdl2-ttf-dev libx11-dev libasound2-dev libpng-dev zlib1g-dev
          fonts-ipafont-gothic libgtest-dev libgmock-dev libbenchmark-dev
          liblz4-dev libzstd-dev xvfb xauth python3 acl)
"$here/scripts/install_packages.sh" "${packages[@]}"

cmake -S "$here" -B "$build" -DKELMORA_WERROR=ON "$@"
