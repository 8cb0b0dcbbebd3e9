#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs each from a scratch copy of its kept
# corpus. New inputs are thrown away with the scratch copy (the kept corpus
# changes only by hand); a crash, leak, sanitizer report or time-out fails the
# script, and its input stays in <build>/fuzz-crashes/.
#
# Usage: scripts/fuzz.sh [build-dir] [seconds]
#   seconds: how long the fuzzing takes as a whole (240 by default; 0 only
#   builds the targets, as CI does beside its other steps). The targets run
#   as many at a time as there are cores, and the time is shared out among
#   the rounds this needs: on 2 cores 8 targets run in 4 rounds of 60 s, on
#   8 cores in one round of 240 s. More cores fuzz each target longer in the
#   same time.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build-fuzz}
budget=${2:-240}

packages=(cmake clang libclang-rt-14-dev pkg-config libsdl2-dev libsdl2-ttf-dev
          libpng-dev zlib1g-dev liblz4-dev libzstd-dev)
"$here/scripts/install_packages.sh" "${packages[@]}"

CC=clang CXX=clang++ cmake -S "$here" -B "$build" -DKELMORA_FUZZ=ON -DKELMORA_SANITIZE=ON \
  -DKELMORA_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
((budget > 0)) || exit 0

work="$build/fuzz-work"
crashes="$build/fuzz-crashes"
rm -rf "$work"
mkdir -p "$work" "$crashes"

run_target() {
  local name=$1
  local corpus="$work/$name"
  mkdir -p "$corpus" "$crashes/$name"
  cp "$here/fuzz/corpus/$name/"* "$corpus/" 2>/dev/null || true
  local log="$work/$name.log"
  local status=0
  # Leak checking stays on (a leak is a finding); -timeout catches hangs.
  "$build/fuzz/${name}_fuzz" "$corpus" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/$name/" >"$log" 2>&1 || status=$?
  local runs time
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -1)
  if ((status != 0)); then
    echo "FAIL $name (exit $status): input kept in $crashes/$name/"
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 || true
    return 1
  fi
  printf 'ok   %-16s %10s executions in %s s\n' "$name" "${runs:-?}" "${time:-?}"
}

names=()
for source in "$here"/fuzz/*_fuzz.cpp; do
  base=$(basename "$source" .cpp)
  names+=("${base%_fuzz}")
done

at_once=$(nproc)
((at_once <= ${#names[@]})) || at_once=${#names[@]}
rounds=$(((${#names[@]} + at_once - 1) / at_once))
seconds=$((budget / rounds))
((seconds > 0)) || seconds=1

echo "fuzzing ${#names[@]} targets, $at_once at a time, ${seconds} s each"
failed=0
pids=()
for name in "${names[@]}"; do
  run_target "$name" &
  pids+=($!)
  if ((${#pids[@]} == at_once)); then
    wait "${pids[0]}" || failed=1
    pids=("${pids[@]:1}")
  fi
done
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
if ((failed)); then
  echo "fuzzing found a fault"
  exit 1
fi
echo "fuzzing: no fault found"
