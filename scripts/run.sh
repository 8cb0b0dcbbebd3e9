#!/usr/bin/env bash
# Builds Kelmora (the program and its stage folder: the generated sounds and
# pictures and the archives packed from them, nothing else) and starts it
# from its stage folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
cmake --build "$here/build" --target kelmora resources -j"$(nproc)"
cd "$here/build/stage"
exec ./kelmora
