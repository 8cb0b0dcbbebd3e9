#!/usr/bin/env bash
# Builds Kelmora and starts it from its stage folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh" "$here/build"
cd "$here/build/stage"
exec ./kelmora
