#!/usr/bin/env bash
# Builds Kelmora with warnings as errors and runs every test.
# Usage: scripts/test.sh [build-dir] [extra cmake arguments...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
shift || true
"$here/scripts/setup.sh" "$build" -DKELMORA_WERROR=ON "$@"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
