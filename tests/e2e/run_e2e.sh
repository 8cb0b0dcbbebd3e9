#!/usr/bin/env bash
# The real program under a real X server: the sdl backend, the real
# resources read out of se.dat and image.dat, real key events.
#
# 1. A round: the program started from a copy of its stage folder that holds
#    the archives but not the loose files; the title, the settings screen, the
#    explanation, a problem, a verdict and the results photographed and
#    compared with the headless frames of the same moments (e2e_frames); "1"
#    and Enter typed for each of the five problems; Alt+F4 at the next title;
#    exit status 0.
# 2. A second copy started while the first runs: exit status 255 (-1) at
#    once, and no second window.
# 3. An empty folder: the program shows its title and settings screen (the
#    boxes drawn without any picture), takes the confirm key and closes on
#    Alt+F4 with status 0; its stderr names each missing file.
# 4. Displays of other sizes: 1920x1080 with a small window manager
#    (openbox), 1920x1080 and 1024x768 without any (as a kiosk started by
#    xinit runs), and 1280x720 with a manager that says it takes full-screen
#    requests but never honours one. On each the title and a problem are
#    photographed and compared with the headless frames scaled to the
#    largest centred rectangle of their aspect, everything outside it black;
#    Alt+F4 closes with status 0.
#
# In 1 to 3 the X screen is exactly 800x600, so the full-screen window shows
# the 800x600 frame 1:1 and screenshots compare pixel for pixel. Audio goes
# to SDL's dummy driver. Screenshots (shots/, those of 4 named after their
# display), headless frames (reference/) and logs stay in <build>/e2e/ as
# artifacts.
#
# Usage: tests/e2e/run_e2e.sh [build-dir]   (a configured build of the tree)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/tests/e2e/lib.sh"

packages=(xvfb xauth xdotool imagemagick openbox x11-utils)
"$here/scripts/install_packages.sh" "${packages[@]}"

cmake --build "$build" --target kelmora resources e2e_frames -j"$(nproc)" >/dev/null
frames="$build/tests/e2e/e2e_frames"
stage="$build/stage"

work="$build/e2e"
prepare_work shots reference empty

passed=0
failed=0
pass() { echo "PASS $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

# The run folder: the program, its settings file and the two archives only.
run="$work/run"
copy_stage "$run" se.dat image.dat

"$frames" reference "$run" "$work/reference" >"$work/reference.log" 2>&1 ||
  { cat "$work/reference.log"; echo "the headless reference run failed"; exit 1; }

# An X server with a screen of <size>; on failure prints its output.
open_display() {
  start_display "$1" "$work/xvfb-$1.log" || { cat "$work/xvfb-$1.log"; return 1; }
}

open_display 800x600 || { echo "Xvfb did not start"; exit 1; }

# Photographs the screen until it shows <moment> (compared with the headless
# frame over its fixed parts) or <seconds> pass; keeps the last photograph
# as shots/<name>.png and its comparison in shots/<name>.txt.
wait_moment() {
  photograph_until "$work/reference" "$1" "$work/shots/$2.png" "$work/shots/$2.txt" "$3"
}

check_moment() {
  local moment=$1 name=$2 seconds=$3
  if wait_moment "$moment" "$name" "$seconds"; then
    pass "$name: $(cat "$work/shots/$name.txt")"
    return 0
  fi
  fail "$name never matched: $(cat "$work/shots/$name.txt")"
  return 1
}

# ---- 1. A whole round from the archives ------------------------------------
round() {
  (cd "$run" && exec ./kelmora) >"$work/program.log" 2>&1 &
  program_pid=$!
  wait_window 30 || { fail "no window within 30 s"; return 1; }
  check_moment title title 30 || return 1

  # ---- 2. A second copy while the first runs ----
  local started=$SECONDS status most=0
  (cd "$run" && exec timeout 20 ./kelmora) >"$work/second.log" 2>&1 &
  local second_pid=$!
  while kill -0 "$second_pid" 2>/dev/null; do
    local now
    now=$(windows)
    ((now > most)) && most=$now
    sleep 0.02
  done
  status=0
  wait "$second_pid" || status=$?
  if ((status == 255 && SECONDS - started < 5 && most <= 1 && $(windows) == 1)); then
    pass "second copy: exit status $status after $((SECONDS - started)) s, no second window"
  else
    fail "second copy: exit status $status after $((SECONDS - started)) s, up to $most windows"
  fi

  press Return
  check_moment settings settings 15 || return 1
  press space
  check_moment explanation explanation 15 || return 1
  press Return
  local n
  for n in 1 2 3 4 5; do
    # A problem shows twice in a row, so the one frame between the verdict's
    # answer and its word (which looks like a problem) is not taken for one.
    wait_moment problem "problem$n" 20 && sleep 0.3 && wait_moment problem "problem$n" 5 ||
      { fail "problem $n never showed: $(cat "$work/shots/problem$n.txt")"; return 1; }
    [ "$n" = 1 ] && pass "problem1: $(cat "$work/shots/problem1.txt")"
    press 1
    sleep 0.1
    press Return
    if ! wait_moment verdict "verdict$n" 10; then
      fail "verdict $n never showed: $(cat "$work/shots/verdict$n.txt")"
      return 1
    fi
    [ "$n" = 1 ] && pass "verdict1: $(cat "$work/shots/verdict1.txt")"
    # The verdict lasts 97 frames (about 2 s).
    sleep 1.5
  done
  check_moment results results 30 || return 1
  # Enter counts from the results' frame 110.
  sleep 0.5
  press Return
  check_moment title title_again 30 || return 1
  xdotool key alt+F4
  wait_exit 15
  if ((exit_status == 0)); then pass "round: closed by Alt+F4, exit status 0"; else fail "round: exit status $exit_status"; fi
}

# ---- 3. No resources at all ---------------------------------------------------
# The program alone in its folder: it looks for its files beside itself.
empty_folder() {
  cp "$run/kelmora" "$work/empty/"
  (cd "$work/empty" && exec ./kelmora) >"$work/empty.log" 2>&1 &
  program_pid=$!
  wait_window 30 || { fail "empty folder: no window within 30 s"; return 1; }
  sleep 1
  import -window root "$work/shots/empty_title.png" 2>/dev/null || true
  press Return
  check_moment settings_boxes empty_settings 15 || return 1
  press space
  sleep 1.5
  import -window root "$work/shots/empty_after_settings.png" 2>/dev/null || true
  xdotool key alt+F4
  wait_exit 15
  if ((exit_status == 0)); then pass "empty folder: exit status 0"; else fail "empty folder: exit status $exit_status"; fi
  # A black title must not come without a word: stderr names every missing file.
  local name unnamed=()
  for name in se/se{0..9}.wav se/velbrook.wav se/bgm1.wav se/bgm0.wav \
              image/{x,o,arror,kaasoru,kelmora,setumei,alt_f4}.png; do
    grep -qF "kelmora: $name: missing" "$work/empty.log" || unnamed+=("$name")
  done
  if ((${#unnamed[@]} == 0)); then pass "empty folder: stderr names each of the 20 missing files"
  else fail "empty folder: stderr does not name ${unnamed[*]}"; fi
}

# ---- 4. Displays of other sizes -----------------------------------------------
# Starts openbox and waits until it has announced itself on the root window.
start_window_manager() {
  openbox --sm-disable >"$work/openbox.log" 2>&1 &
  wm_pid=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  return 1
}

# <size> (WIDTHxHEIGHT) and <manager> (openbox, silent or none).
other_display() {
  local size=$1 manager=$2 tag="$1-$2"
  open_display "$size" || { fail "$tag: Xvfb did not start"; return 1; }
  if [ "$manager" = openbox ]; then
    start_window_manager || { fail "$tag: openbox did not start"; return 1; }
  elif [ "$manager" = silent ]; then
    "$frames" silent-manager || { fail "$tag: the root window could not be marked"; return 1; }
  fi
  (cd "$run" && exec ./kelmora) >"$work/$tag.log" 2>&1 &
  program_pid=$!
  wait_window 30 || { fail "$tag: no window within 30 s"; return 1; }
  check_moment title "${tag}_title" 30 || return 1
  press Return
  wait_moment settings "${tag}_settings" 15 || { fail "$tag: the settings screen never showed"; return 1; }
  press space
  wait_moment explanation "${tag}_explanation" 15 || { fail "$tag: the explanation never showed"; return 1; }
  press Return
  check_moment problem "${tag}_problem" 20 || return 1
  xdotool key alt+F4
  wait_exit 15
  if ((exit_status == 0)); then pass "$tag: closed by Alt+F4, exit status 0"; else fail "$tag: exit status $exit_status"; fi
}

stop_program() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
  fi
}

round || true
stop_program
empty_folder || true
stop_program
stop_display
for display in 1920x1080:openbox 1920x1080:none 1024x768:none 1280x720:silent; do
  other_display "${display%%:*}" "${display##*:}" || true
  stop_program
  stop_display
done

echo "screenshots and headless frames: $work/shots, $work/reference"
echo "e2e: $passed passed, $failed failed"
((failed == 0))
