#!/usr/bin/env bash
# The real program under a real X server, started from copies of its stage
# folder that a hostile user or a damaged disk has prepared. The cases live
# in tests/e2e/hostile/, a file a theme, each opening with the numbered
# description of its cases ("N. name: ..."):
#   files.sh   planted, damaged and huge files, a FIFO, locks, a read-only
#              home, another user's link
#   starts.sh  where and how the program starts, and its display lost
#   names.sh   Shift_JIS and CP932 names, case twins, an unlisted folder
#   trust.sh   whose files are trusted: loose files, links, access lists, a
#              group, one line a file, a sparse archive
#
# Every case fails on a crash (a signal), a hang (each step has a deadline),
# a sanitizer report on stderr or a missing stderr line. Rounds are played
# as tests/e2e/run_e2e.sh plays them: Enter on the title, Space on the
# settings screen, Enter on the explanation, "1" and Enter for each of five
# problems, Enter on the results, Alt+F4 at the next title; each moment's
# screenshot is compared with a headless frame of the same resources
# (e2e_frames). The X screen is 800x600, audio goes to SDL's dummy driver.
#
# The cases are those of the files' "N. name:" lines, taken in the order of
# their numbers, each the function case_<name> (a dash read as an
# underscore). They run side by side,
# HOSTILE_JOBS at a time (by default as many as there are cores: a case
# keeps about a core busy photographing the screen and comparing, and with
# more cases than cores the programs miss key presses for want of frames),
# each with an X server of its own and a
# folder of its own, <build>/hostile/<name>/, which keeps its logs and
# screenshots as artifacts (its runtime and cache folders too, so that the
# copies of different cases never meet at a lock). A case's output is
# printed whole when it ends, and kept in <build>/hostile/<name>.out.
#
# Usage: tests/e2e/hostile.sh [build-dir]   (a configured build of the tree)
#   HOSTILE_CASES="fifo sjis": only those cases (by function name).
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/tests/e2e/lib.sh"

packages=(xvfb xauth xdotool imagemagick python3 x11-utils iproute2 dbus ibus ibus-anthy)
"$here/scripts/install_packages.sh" "${packages[@]}"

cmake --build "$build" --target kelmora resources e2e_frames kelmora_pack -j"$(nproc)" >/dev/null
frames="$build/tests/e2e/e2e_frames"
pack="$build/tools/kelmora_pack"
stage="$build/stage"
rss_limit_mb=${HOSTILE_RSS_LIMIT_MB:-300}
# Far above the bound: a program past it is stopped before it can take the
# machine's memory.
rss_kill_mb=$((rss_limit_mb * 4))
foreign_uid=12345
lock_uid=12346

work="$build/hostile"
prepare_work logs reference
# In a sanitizer build: no leak check at exit, whose reports come from the
# system's libraries (D-Bus, the GL driver) that SDL loads; the test suites
# check the leaks of our own code.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# Each case records its verdict once: its first failure, a skip, or PASS at
# its end.
case_verdict=""
note() { echo "  $*"; }
failure() {
  echo "  FAIL: $*"
  [ -n "$case_verdict" ] || case_verdict="FAIL ($*)"
}
skip() {
  echo "  SKIP: $*"
  case_verdict="SKIP ($*)"
}

program_signal=KILL
watch_pid=""
holder_pid=""
old_lock=""
case_root=""
made_account=""
# The cases running (in the runner's shell; none in a case's).
running=()
cleanup_extra() {
  local pid
  for pid in "${running[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${running[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null || true
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null || true
  [ -n "$old_lock" ] && rm -f "$old_lock"
  [ -n "$case_root" ] && rm -rf "$case_root"
  if [ -n "$made_account" ]; then
    userdel "$made_account" 2>/dev/null || true
    groupdel "$made_account" 2>/dev/null || true
  fi
}

# ---- The folders ------------------------------------------------------------------

# case_folder <folder> <part...>: copy_stage into <folder>, of mode 0755
# whatever the umask.
case_folder() {
  copy_stage "$@"
  chmod 755 "$1"
}

# The headless frames of a round: "normal" with every resource, "bare"
# without any picture (the sounds drive the headless learner).
case_folder "$work/reference/normal-run" se.dat image.dat
case_folder "$work/reference/bare-run" se.dat
for set in normal bare; do
  mkdir -p "$work/reference/$set"
  "$frames" reference "$work/reference/$set-run" "$work/reference/$set" >"$work/logs/reference-$set.log" 2>&1 ||
    { cat "$work/logs/reference-$set.log"; echo "the headless $set reference run failed"; exit 1; }
done

# ---- The program -------------------------------------------------------------------

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# start_with <name> <folder> <command...>: runs the command from <folder>
# with its stderr and stdout in logs/<name>.log; sets program_pid and
# started_ms, and a watcher that keeps the program's VmHWM (kB) in
# logs/<name>.hwm and stops it past rss_kill_mb.
start_with() {
  local name=$1 folder=$2
  shift 2
  log="$work/logs/$name.log"
  started_ms=$(now_ms)
  (cd "$folder" && exec "$@") >"$log" 2>&1 &
  program_pid=$!
  watch_memory "$program_pid" "$work/logs/$name.hwm" &
  watch_pid=$!
}

# start <name> <folder> [env arguments...]: the program in <folder>, as
# start_with.
start() {
  local name=$1 folder=$2
  shift 2
  start_with "$name" "$folder" env "$@" ./kelmora
}

# It starts no process of its own (it runs beside every program of every
# case): it reads the status with the shell's read, and pauses with a read
# that times out on a pipe that nothing writes to.
watch_memory() {
  local pid=$1 out=$2 hwm rss key value pause
  exec {pause}<> <(:)
  while [ -r "/proc/$pid/status" ]; do
    hwm="" rss=""
    { while read -r key value _; do
      case $key in
      VmHWM:) hwm=$value ;;
      VmRSS:) rss=$value ;;
      esac
    done <"/proc/$pid/status"; } 2>/dev/null || true
    [ -n "$hwm" ] || break
    echo "$hwm" >"$out"
    if ((rss > rss_kill_mb * 1024)); then
      echo "stopped at $((rss / 1024)) MB" >"$out.killed"
      kill -9 "$pid" 2>/dev/null || true
      break
    fi
    read -r -t 0.05 -u "$pause" _ || true
  done
}

# wait_window, and window_ms: the time from the start to the window.
wait_window_timed() {
  wait_window "$1" || return 1
  window_ms=$(($(now_ms) - started_ms))
}

# Ends a case's program whatever state it is in, and checks how it ended and
# what it wrote: <expect> is "zero" (status 0) or "error" (a status the
# program chose, not 0; never a signal).
end_program() {
  local name=$1 expect=$2 seconds=${3:-15}
  wait_exit "$seconds"
  wait "$watch_pid" 2>/dev/null || true
  watch_pid=""
  case $exit_status in
  124) failure "hang: still running after ${seconds} s, stopped" ;;
  0) [ "$expect" != error ] || failure "exit status 0, an error was expected" ;;
  *)
    if ((exit_status > 128 && exit_status < 255)); then
      failure "crash: killed by signal $((exit_status - 128))"
    elif [ "$expect" = zero ]; then
      failure "exit status $exit_status"
    fi
    ;;
  esac
  [ ! -e "$work/logs/$name.hwm.killed" ] || failure "memory: $(cat "$work/logs/$name.hwm.killed")"
  if grep -E -q 'ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:' "$log"; then
    failure "sanitizer report in $log"
  fi
  note "exit status $exit_status"
}

# expect_line <pattern...>: a "kelmora: " line on stderr holding every
# pattern (fixed strings, any case: the archive layer upper-cases names).
expect_line() {
  local lines
  lines=$(grep '^kelmora: ' "$log" || true)
  local pattern
  for pattern in "$@"; do lines=$(grep -F -i -- "$pattern" <<<"$lines" || true); done
  if [ -n "$lines" ]; then
    note "stderr: $(head -1 <<<"$lines")"
  else
    failure "no stderr line naming: $*"
  fi
}

# Photographs the screen until it shows <moment> of the reference set <ref>
# or <seconds> pass; keeps shots/<name>.png and its comparison.
wait_moment() {
  photograph_until "$work/reference/$1" "$2" "$work/shots/$3.png" "$work/shots/$3.txt" "$4" "$program_pid"
}

check_moment() {
  if wait_moment "$@"; then return 0; fi
  failure "$3 never matched: $(cat "$work/shots/$3.txt" 2>/dev/null)"
  return 1
}

# play_round <case> <ref>: a round from the shown title to the next title,
# then Alt+F4.
play_round() {
  local c=$1 ref=$2 n
  sleep 0.5
  # The title also moves on by itself after 480 frames (about 10 s).
  press Return
  check_moment "$ref" settings "$c-settings" 20 || return 1
  press space
  check_moment "$ref" explanation "$c-explanation" 15 || return 1
  press Return
  for n in 1 2 3 4 5; do
    # A problem shows twice in a row, so the one frame between the verdict's
    # answer and its word (which looks like a problem) is not taken for one.
    { wait_moment "$ref" problem "$c-problem$n" 20 && sleep 0.3 && wait_moment "$ref" problem "$c-problem$n" 5; } ||
      { failure "problem $n never showed: $(cat "$work/shots/$c-problem$n.txt" 2>/dev/null)"; return 1; }
    press 1
    sleep 0.1
    press Return
    check_moment "$ref" verdict "$c-verdict$n" 10 || return 1
    # The verdict lasts 97 frames (about 2 s).
    sleep 1.5
  done
  check_moment "$ref" results "$c-results" 30 || return 1
  # Enter counts from the results' frame 110.
  sleep 0.5
  press Return
  check_moment "$ref" title "$c-title-again" 30 || return 1
  note "round played"
}

# visit <case> <ref> <round|title> <seconds>: waits up to <seconds> for the
# window, then for the title (as <ref>'s headless frame shows it), plays a
# round when asked to, presses Alt+F4 and checks that the program ends with
# status 0.
visit() {
  local c=$1 ref=$2 what=$3 seconds=$4
  if wait_window "$seconds"; then
    if check_moment "$ref" title "$c-title" "$seconds" && [ "$what" = round ]; then
      play_round "$c" "$ref" || true
    fi
    xdotool key alt+F4
  else
    failure "no window within $seconds s"
  fi
  end_program "$c" zero
}

no_window_left() {
  for _ in $(seq 50); do
    (($(windows) == 0)) && return 0
    sleep 0.1
  done
  failure "a window is still open"
}

expect_nothing_missing() {
  local missing
  missing=$(grep -c ': missing$' "$log" || true)
  ((missing == 0)) || failure "$missing resources missing, first: $(grep -m1 ': missing$' "$log")"
}

# expect_no_line: the program said nothing on stderr (whose lines may hold
# bytes that are not UTF-8: grep reads them as text).
expect_no_line() {
  local lines
  lines=$(grep -a -c '^kelmora: ' "$log" || true)
  ((lines == 0)) || failure "$lines stderr lines, first: $(grep -a -m1 '^kelmora: ' "$log")"
}

is_root() { [ "$(id -u)" = 0 ]; }

# need_root <what for>: true when run as root; else the case is skipped,
# saying what it needs root for.
need_root() {
  is_root && return 0
  skip "needs root for $1"
  return 1
}

# make_case_root <tag>: case_root, a fresh folder of mode 755 under /tmp (the
# build folder may be closed to other users), removed when the case ends,
# also midway. One a case: each case runs in a shell of its own.
make_case_root() {
  case_root=$(mktemp -d "/tmp/kelmora-$1.XXXXXX")
  chmod 755 "$case_root"
}

# start_as <name> <folder> <uid> <home>: as start, the program run as <uid>
# (in its group of the same number alone) with HOME=<home> and no runtime or
# cache folder named.
start_as() {
  start "$1" "$2" -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME "HOME=$4" setpriv "--reuid=$3" "--regid=$3" --clear-groups
}

# ---- The cases -------------------------------------------------------------------
# shellcheck source=tests/e2e/hostile/files.sh
source "$here/tests/e2e/hostile/files.sh"
# shellcheck source=tests/e2e/hostile/starts.sh
source "$here/tests/e2e/hostile/starts.sh"
# shellcheck source=tests/e2e/hostile/names.sh
source "$here/tests/e2e/hostile/names.sh"
# shellcheck source=tests/e2e/hostile/trust.sh
source "$here/tests/e2e/hostile/trust.sh"

# ---- The runner -------------------------------------------------------------------

top=$work
if [ -n "${HOSTILE_CASES:-}" ]; then
  read -ra cases <<<"$HOSTILE_CASES"
else
  # The numbered lines of each file's opening comment, by their numbers.
  mapfile -t cases < <(sed -s -n '1,/^[^#]/s/^# \([0-9]*\)\. \([a-z_-]*\):.*/\1 \2/p' "$here"/tests/e2e/hostile/*.sh |
    sort -n | cut -d' ' -f2 | tr - _)
fi
jobs=${HOSTILE_JOBS:-$(nproc)}

# run_case <name>: case_<name> in a folder and on an X server of its own;
# its verdict goes to <name>.verdict.
run_case() {
  local c=$1
  running=()
  trap cleanup EXIT
  work="$top/$c"
  prepare_work shots logs
  ln -s ../reference "$work/reference"
  if ! declare -F "case_$c" >/dev/null; then
    failure "no function case_$c"
  elif ! start_display 800x600 "$work/logs/xvfb.log"; then
    failure "Xvfb did not start: $(cat "$work/logs/xvfb.log")"
  else
    "case_$c" || failure "the case stopped early"
  fi
  [ -z "$program_pid" ] || { kill -9 "$program_pid" 2>/dev/null || true; program_pid=""; }
  echo "${case_verdict:-PASS}" >"$top/$c.verdict"
}

# finish_case <pid>: prints the output and verdict of the case that ran as
# <pid>, and records them in results (in the order of the list).
results=()
failed=0
declare -A index_of started_at
finish_case() {
  local pid=$1 index=${index_of[$1]} c verdict
  c=${cases[index]}
  verdict=$(cat "$top/$c.verdict" 2>/dev/null || echo "FAIL (its shell ended without a verdict)")
  echo "---- $c"
  cat "$top/$c.out"
  echo "$verdict $c"
  [ "${verdict%% *}" != FAIL ] || failed=$((failed + 1))
  results[index]=$(printf '%-16s %4d s  %s' "$c" $((SECONDS - started_at[$pid])) "$verdict")
}

echo "${#cases[@]} cases, $jobs at a time"
next=0
while ((next < ${#cases[@]} || ${#running[@]} > 0)); do
  if ((next < ${#cases[@]} && ${#running[@]} < jobs)); then
    c=${cases[next]}
    run_case "$c" >"$top/$c.out" 2>&1 &
    running+=($!)
    index_of[$!]=$next
    started_at[$!]=$SECONDS
    next=$((next + 1))
    continue
  fi
  ended=""
  wait -n -p ended "${running[@]}" || true
  [ -n "$ended" ] || continue
  finish_case "$ended"
  left=()
  for pid in "${running[@]}"; do [ "$pid" = "$ended" ] || left+=("$pid"); done
  running=("${left[@]}")
done

echo "---- summary (logs and screenshots in $top/<case>/)"
printf '%s\n' "${results[@]}"
echo "hostile: ${#results[@]} cases, $failed failed"
((failed == 0))
