#!/usr/bin/env bash
# Formats every C++ file of the tree with .clang-format, or with --check
# reports the files that differ from it and fails.
# Usage: scripts/format.sh [--check]
set -euo pipefail
cd "$(dirname "$0")/.."
"$PWD/scripts/install_packages.sh" clang-format
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [[ ${1:-} == --check ]]; then
  clang-format --dry-run -Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
