#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench), runs every benchmark of
# kelmora_bench in one run, keeps its JSON, and prints the figures against
# their goals (scripts/bench_ratios.py).
#
# Usage: scripts/bench.sh [--short] [--build=DIR] [results.json]
#   The full run (bench/README.md's figures) repeats every benchmark five times,
#   the repetitions of all benchmarks shuffled together so that a change of
#   machine load touches a benchmark and its peers alike, and takes the
#   medians; it exits 1 when a goal is not met.
#   --short: a few seconds a benchmark family, one repetition, for CI; the
#   figures are printed as a report and a goal not met fails nothing (a short
#   run is noise-prone). A build or benchmark failure still fails it.
#   --build=DIR: use (and build in) DIR as it is configured, e.g. CI's test
#   build, instead of a Release build in build-bench.
# The packages it needs are those of scripts/setup.sh (libbenchmark-dev,
# liblz4-dev, libzstd-dev among them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build-bench
short=0
out=""
for argument in "$@"; do
  case $argument in
    --short) short=1 ;;
    --build=*) build=${argument#--build=} ;;
    -*) echo "usage: scripts/bench.sh [--short] [--build=DIR] [results.json]" >&2; exit 2 ;;
    *) out=$argument ;;
  esac
done
[ -n "$out" ] || out=$build/bench_results.json

[ -f "$build/CMakeCache.txt" ] || cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target resources -j"$(nproc)"
cmake --build "$build" --target kelmora_bench -j"$(nproc)" || {
  echo "bench.sh: cannot build kelmora_bench; it needs libbenchmark-dev, liblz4-dev and libzstd-dev (scripts/setup.sh installs them)" >&2
  exit 1
}
bench=$build/bench/kelmora_bench

# The commit the figures belong to, marked when the tree had changes of its own.
commit=$(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)
[ -z "$(git -C "$here" status --porcelain --untracked-files=no 2>/dev/null)" ] || commit="$commit+changes"

echo "commit $commit; machine: $(nproc) CPUs,$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2); $(date -u '+%Y-%m-%d %H:%M UTC')"
if ((short)); then
  "$bench" --benchmark_context=commit="$commit" --benchmark_min_time=0.05 --benchmark_out="$out" --benchmark_out_format=json
  python3 "$here/scripts/bench_ratios.py" "$out" || echo "bench.sh: short run, reported only"
else
  "$bench" --benchmark_context=commit="$commit" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true --benchmark_display_aggregates_only=true --benchmark_out="$out" --benchmark_out_format=json
  python3 "$here/scripts/bench_ratios.py" "$out"
fi
