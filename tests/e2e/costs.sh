#!/usr/bin/env bash
# What the real program costs on a machine without a GPU: the sdl backend
# under Xvfb (no window manager), the real resources from se.dat and
# image.dat, real key events. Prints, for each display size:
#   - start to the first window shown and to the first frame shown in it
#     (medians of 5 starts), and the processor time spent by each (what a
#     loaded machine does not inflate),
#   - CPU at the idle title (% of one core over the time it shows: the
#     title moves on to the settings screen by itself 9.6 s after its first
#     frame), on the settings screen (which changes every frame) and during a
#     problem (10 s each), with the drill's frames a second over each (its
#     rhythm is 50: everything it counts in frames runs slow below that),
#   - VmHWM (peak resident memory) over a whole round,
#   - the audio device buffer granted, and how many audio callbacks of the
#     round took longer than a buffer lasts (each would underrun a real
#     device).
# Audio goes to SDL's dummy driver (CI has no sound card); a preloaded
# instrument (costs_probe) reads the granted buffer and times the callbacks
# without touching the program. The figures only report: the script fails
# only when it cannot run at all.
#
# Usage: tests/e2e/costs.sh [build-dir]   (a configured build of the tree)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/tests/e2e/lib.sh"

"$here/scripts/install_packages.sh" xvfb xauth xdotool imagemagick

cmake --build "$build" --target kelmora resources e2e_frames costs_probe -j"$(nproc)" >/dev/null
frames="$build/tests/e2e/e2e_frames"
probe="$build/tests/e2e/libcosts_probe.so"
stage="$build/stage"

work="$build/costs"
prepare_work run reference shots
run="$work/run"
copy_stage "$run" se.dat image.dat
"$frames" reference "$run" "$work/reference" >"$work/reference.log" 2>&1 ||
  { cat "$work/reference.log"; echo "costs: the headless reference run failed"; exit 1; }

# Starts the program with the instrument; its lines go to $work/probe.
launch() {
  rm -f "$work/probe"
  launched_ns=$(date +%s%N)
  (cd "$run" && KELMORA_PROBE_OUT="$work/probe" LD_PRELOAD="$probe" exec ./kelmora) >>"$work/program.log" 2>&1 &
  program_pid=$!
}

close_program() {
  xdotool key alt+F4 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=""
}

probe_value() { awk -v key="$1" -v field="$2" '$1 == key { print $field; exit }' "$work/probe" 2>/dev/null; }

wait_moment() { photograph_until "$work/reference" "$1" "$work/shots/$1.png" /dev/null "$2"; }


# The probe's last count of passes and its time: "<count> <ns>".
last_passes() { awk '$1 == "passes" { count = $2; ns = $3 } END { print count + 0, ns + 0 }' "$work/probe" 2>/dev/null; }

# Over <seconds>: the percent of one core the program uses and the drill's
# frames a second, as "<percent>:<frames>".
cpu_over() {
  local seconds=$1 before after passes_before passes_after
  before=$(processor_ticks "$program_pid")
  passes_before=$(last_passes)
  sleep "$seconds"
  after=$(processor_ticks "$program_pid")
  passes_after=$(last_passes)
  awk -v d=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" -v p0="$passes_before" -v p1="$passes_after" '
    BEGIN {
      split(p0, a, " "); split(p1, b, " ")
      rate = b[2] > a[2] ? (b[1] - a[1]) / ((b[2] - a[2]) / 1e9) : 0
      printf "%.1f:%.1f", 100 * d / hz / s, rate
    }'
}

median() { printf '%s\n' "$@" | sort -n | sed -n 3p; }

# Prints "<window-ms> <window-cpu-ms> <frame-ms> <frame-cpu-ms>": the
# medians of 5 starts.
start_ms() {
  local window=() window_cpu=() frame=() frame_cpu=() n
  for n in 1 2 3 4 5; do
    launch
    for _ in $(seq 300); do
      [ -n "$(probe_value first_present 2)" ] && break
      sleep 0.01
    done
    local mapped mapped_cpu shown shown_cpu
    mapped=$(probe_value first_window 2)
    mapped_cpu=$(probe_value first_window 3)
    shown=$(probe_value first_present 2)
    shown_cpu=$(probe_value first_present 3)
    close_program
    if [ -n "$mapped" ] && [ -n "$shown" ]; then
      window+=($(((mapped - launched_ns) / 1000000)))
      window_cpu+=($((mapped_cpu / 1000000)))
      frame+=($(((shown - launched_ns) / 1000000)))
      frame_cpu+=($((shown_cpu / 1000000)))
    fi
  done
  ((${#frame[@]} == 5)) || { echo "n/a n/a n/a n/a"; return; }
  echo "$(median "${window[@]}") $(median "${window_cpu[@]}") $(median "${frame[@]}") $(median "${frame_cpu[@]}")"
}

# The title shows from the first frame until 9.6 s later: the seconds from
# now, when the script has seen it, to 9.2 s after that frame.
title_seconds() {
  local shown_ns
  shown_ns=$(probe_value first_present 2)
  awk -v ms=$((($(date +%s%N) - shown_ns) / 1000000)) 'BEGIN { printf "%.1f", (9200 - ms) / 1000 }'
}

# One whole round: the idle title, the settings screen, a problem, five
# answers, the results, the title again; prints "title-cpu title-seconds
# settings-cpu problem-cpu vmhwm-kB".
round() {
  launch
  wait_moment title 30 || return 1
  local title_cpu seconds settings_cpu problem_cpu hwm n
  seconds=$(title_seconds)
  awk -v s="$seconds" 'BEGIN { exit !(s >= 3) }' || return 1
  title_cpu=$(cpu_over "$seconds")
  wait_moment settings 15 || return 1
  sleep 1
  settings_cpu=$(cpu_over 10)
  press space
  wait_moment explanation 15 || return 1
  press Return
  wait_moment problem 20 || return 1
  problem_cpu=$(cpu_over 10)
  for n in 1 2 3 4 5; do
    wait_moment problem 20 && sleep 0.3 && wait_moment problem 5 || return 1
    # On a loaded machine a key can fall between two of the drill's
    # frames; the answer is typed again until the verdict shows.
    local tries=0
    until ((tries == 3)); do
      press 1
      sleep 0.1
      press Return
      wait_moment verdict 10 && break
      tries=$((tries + 1))
    done
    ((tries < 3)) || return 1
    sleep 1.5
  done
  wait_moment results 30 || return 1
  sleep 0.5
  press Return
  wait_moment title 30 || return 1
  hwm=$(awk '/^VmHWM/ { print $2 }' "/proc/$program_pid/status")
  close_program
  echo "$title_cpu $seconds $settings_cpu $problem_cpu $hwm"
}

echo "costs of the real program under Xvfb, no window manager, $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
for size in 800x600 1024x768 1920x1080; do
  start_display "$size" "$work/xvfb.log" || { echo "costs: Xvfb did not start at $size"; continue; }
  read -r window_ms window_cpu frame_ms frame_cpu <<<"$(start_ms)"
  if figures=$(round); then
    read -r title_cpu seconds settings_cpu problem_cpu hwm <<<"$figures"
    audio="$(probe_value audio 3) frames at $(probe_value audio 4) Hz, $(probe_value audio 5) channels ($(probe_value audio 2) driver)"
    late="$(probe_value callbacks 3) of $(probe_value callbacks 2) callbacks longer than a buffer (longest $(probe_value callbacks 4) us of $(probe_value callbacks 5) us)"
  else
    close_program
    title_cpu="n/a:n/a" seconds="n/a" settings_cpu="n/a:n/a" problem_cpu="n/a:n/a" hwm="n/a" audio="n/a" late="the round did not finish"
  fi
  stop_display
  echo "$size: start to first window (median of 5): $window_ms ms, $window_cpu ms of processor time (goal <= 400 ms)"
  echo "$size: start to first frame shown in it (median of 5): $frame_ms ms, $frame_cpu ms of processor time"
  echo "$size: CPU at the idle title: ${title_cpu%:*} % of one core over $seconds s, as long as it shows (goal <= 10 %); ${title_cpu#*:} frames a second (goal 50)"
  echo "$size: CPU on the settings screen, changing every frame: ${settings_cpu%:*} % of one core over 10 s (goal < 20 % at 1024x768); ${settings_cpu#*:} frames a second (goal 50)"
  echo "$size: CPU during a problem: ${problem_cpu%:*} % of one core over 10 s; ${problem_cpu#*:} frames a second (goal 50)"
  [ "$hwm" = n/a ] || hwm="$((hwm / 1024)) MB"
  echo "$size: VmHWM over a round: $hwm (goal <= 60 MB)"
  echo "$size: audio buffer granted: $audio; $late"
done
