#!/usr/bin/env bash
# The real program on a learner's desktop, under a real X server (800x600;
# no window manager but in 4):
#
# 1. ime: a Japanese input method on, left in hiragana mode as most learners
#    leave it: IBus with the Anthy engine and its XIM server, on a session
#    bus of the test's own. First a client of the test's own
#    (ime_probe.py) shows that the method composes: "a" becomes あ. Then the
#    program is played into its first problem: Enter on the title, Space on
#    the settings screen, Enter on the explanation; the digits 6 and 5, the
#    number pad's 2 and minus show in the answer as -652 (the answer field
#    compared with a headless frame of the same keys), and one Enter gives
#    the verdict; Alt+F4 closes with status 0.
# 2. sound-server: a PulseAudio server of the test's own (a null sink, a
#    socket in the work folder) killed under the program and started again.
#    While it is gone the program says so in one line and goes on (the
#    settings screen is reached); once it is back, the server sees a stream
#    of the program's again and a second line says the sound is back;
#    Alt+F4 closes with status 0, and stderr holds those two lines only.
# 3. sound-server-late: the program started with no sound server, as a
#    session whose server comes late: one line says there is no sound
#    device; the server started a few seconds later sees a stream of the
#    program's, and a second line says the sound is back.
# 4. manager-at-start: a session that starts the drill with its desktop: a
#    fresh X server, then openbox and the program at once, so that the
#    manager comes up while the program maps its window. Several times: the
#    window is shown within a few seconds and the title shows in it.
# 5. manager-stalled: a manager that takes the window's map request and
#    never carries it out (stalled_manager.py): the start waits for the map
#    a bounded time and then runs its frames unseen (its processor time
#    grows), and SIGTERM ends it with status 0.
#
# Each moment's screenshot is compared with a headless frame (e2e_frames).
# Logs and screenshots stay in <build>/desktop/ as artifacts. Every process
# the script starts (the X server, the bus, IBus with its XIM server and
# engine, PulseAudio, openbox, the program) is stopped at its end, also on
# failure.
#
# Usage: tests/e2e/desktop.sh [build-dir]   (a configured build of the tree)
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
# shellcheck source=tests/e2e/lib.sh
source "$here/tests/e2e/lib.sh"

packages=(xvfb xauth xdotool imagemagick x11-utils iproute2 dbus ibus ibus-anthy python3-gi gir1.2-ibus-1.0
  pulseaudio pulseaudio-utils openbox)
"$here/scripts/install_packages.sh" "${packages[@]}"

cmake --build "$build" --target kelmora resources e2e_frames -j"$(nproc)" >/dev/null
frames="$build/tests/e2e/e2e_frames"
stage="$build/stage"

work="$build/desktop"
prepare_work shots reference logs
# In a sanitizer build: no leak check at exit, whose reports come from the
# system's libraries that SDL loads (D-Bus, IBus, PulseAudio).
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

passed=0
failed=0
pass() { echo "PASS $*"; passed=$((passed + 1)); }
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

pulse_pid=""
stop_sound_server() {
  [ -n "$pulse_pid" ] || return 0
  kill "$pulse_pid" 2>/dev/null || true
  wait "$pulse_pid" 2>/dev/null || true
  pulse_pid=""
}
cleanup_extra() { stop_sound_server; }

# The answer typed into the first problem, as xdotool names the keys.
answer_keys=(6 5 KP_2 minus)

run="$work/run"
copy_stage "$run" se.dat image.dat
"$frames" reference "$run" "$work/reference" "${answer_keys[@]}" >"$work/logs/reference.log" 2>&1 ||
  { cat "$work/logs/reference.log"; echo "the headless reference run failed"; exit 1; }

start_display 800x600 "$work/logs/xvfb.log" || { cat "$work/logs/xvfb.log"; echo "Xvfb did not start"; exit 1; }

wait_moment() {
  photograph_until "$work/reference" "$1" "$work/shots/$2.png" "$work/shots/$2.txt" "$3" "$program_pid"
}

check_moment() {
  if wait_moment "$@"; then return 0; fi
  fail "$2 never matched: $(cat "$work/shots/$2.txt" 2>/dev/null)"
  return 1
}

# start_program <name> [env arguments...]: the program in the run folder,
# its output in logs/<name>.log.
start_program() {
  local name=$1
  shift
  log="$work/logs/$name.log"
  (cd "$run" && exec env "$@" ./kelmora) >"$log" 2>&1 &
  program_pid=$!
}

stop_program() {
  if [ -n "$program_pid" ]; then
    kill "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    program_pid=""
  fi
}

# Alt+F4, then the end of the program: status 0, no sanitizer report.
close_program() {
  local name=$1
  xdotool key alt+F4
  wait_exit 15
  if ((exit_status == 0)); then pass "$name: closed by Alt+F4, exit status 0"; else fail "$name: exit status $exit_status"; fi
  if grep -E -q 'ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:' "$log"; then
    fail "$name: sanitizer report in $log"
  fi
}

# ---- 1. A Japanese input method in hiragana mode ----------------------------
case_ime() {
  start_input_method "$work/ime" || { fail "ime: IBus with Anthy did not come up: $(tail -3 "$work/ime/ibus.log")"; return 1; }
  local probe
  probe=$(env "${im_env[@]}" /usr/bin/python3 "$here/tests/e2e/ime_probe.py" 2>&1) ||
    { fail "ime: the input method does not compose: $probe"; return 1; }
  pass "ime: $probe"

  start_program ime "${im_env[@]}"
  wait_window 30 || { fail "ime: no window within 30 s"; return 1; }
  check_moment title ime-title 30 || return 1
  if connected_to_input_method "$program_pid"; then pass "ime: the program is connected to IBus"; else fail "ime: the program is not connected to IBus"; fi
  sleep 0.5
  press Return
  check_moment settings ime-settings 15 || return 1
  press space
  check_moment explanation ime-explanation 15 || return 1
  press Return
  # A problem shows twice in a row, so that a frame in passing is not taken
  # for one.
  { wait_moment problem ime-problem 20 && sleep 0.3 && wait_moment problem ime-problem 5; } ||
    { fail "ime: the problem never showed: $(cat "$work/shots/ime-problem.txt")"; return 1; }
  local key
  for key in "${answer_keys[@]}"; do press "$key"; done
  if check_moment answer ime-answer 5; then pass "ime: ${answer_keys[*]} show in the answer"; else return 1; fi
  press Return
  if check_moment verdict ime-verdict 5; then pass "ime: one Enter gives the verdict"; else return 1; fi
  close_program ime
}

# ---- 2. The sound server killed and started again ---------------------------
pulse_socket="$work/pulse/native"

# PulseAudio with a null sink, on a socket of its own; no D-Bus, no display,
# no cookie (anonymous clients).
start_sound_server() {
  mkdir -p "$work/pulse/runtime"
  chmod 700 "$work/pulse/runtime"
  env -u DISPLAY HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse/runtime" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/pulse/no-bus" \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no \
    --load="module-null-sink sink_name=kelmora_e2e" \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$pulse_socket" >>"$work/logs/pulse.log" 2>&1 &
  pulse_pid=$!
  local _
  for _ in $(seq 100); do
    pactl -s "unix:$pulse_socket" info >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# Whether the server plays a stream of program_pid; waits up to <seconds>.
server_sees_program() {
  local deadline=$((SECONDS + $1))
  until pactl -s "unix:$pulse_socket" list sink-inputs 2>/dev/null |
    grep -q "application.process.id = \"$program_pid\""; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

case_sound_server() {
  start_sound_server || { fail "sound-server: PulseAudio did not start: $(tail -3 "$work/logs/pulse.log")"; return 1; }
  start_program sound-server SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$pulse_socket"
  wait_window 30 || { fail "sound-server: no window within 30 s"; return 1; }
  check_moment title sound-title 30 || return 1
  server_sees_program 10 || { fail "sound-server: the server sees no stream of the program"; return 1; }
  pass "sound-server: the program plays on the server"

  kill -9 "$pulse_pid"
  wait "$pulse_pid" 2>/dev/null || true
  pulse_pid=""
  local deadline=$((SECONDS + 10))
  until grep -q '^kelmora: the sound device is gone' "$log"; do
    if ((SECONDS >= deadline)) || ! kill -0 "$program_pid" 2>/dev/null; then
      fail "sound-server: no line about the lost device: $(head -3 "$log")"
      return 1
    fi
    sleep 0.1
  done
  pass "sound-server: $(grep '^kelmora: ' "$log" | head -1)"
  press Return
  check_moment settings sound-settings 15 || return 1
  pass "sound-server: the drill goes on without sound"

  start_sound_server || { fail "sound-server: PulseAudio did not start again"; return 1; }
  if server_sees_program 10; then pass "sound-server: the server sees the program's stream again"; else
    fail "sound-server: no stream of the program after the server's restart"; return 1; fi
  if wait_line 'the sound is back' 5; then pass "sound-server: a line says the sound is back"; else
    fail "sound-server: no line says the sound is back: $(head -3 "$log")"; fi
  close_program sound-server
  two_lines sound-server
}

# wait_line <text> <seconds>: waits until the program's log holds the line
# "kelmora: <text>"; false after <seconds>.
wait_line() {
  local deadline=$((SECONDS + $2))
  until grep -qx "kelmora: $1" "$log"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.1
  done
}

# two_lines <name>: stderr holds two lines, the second that the sound is back.
two_lines() {
  local lines
  lines=$(wc -l <"$log")
  if ((lines == 2)) && [ "$(tail -1 "$log")" = "kelmora: the sound is back" ]; then return 0; fi
  fail "$1: not two lines on stderr, the second that the sound is back: $(head -5 "$log")"
}

# ---- 3. The sound server comes after the program ---------------------------------
case_sound_server_late() {
  start_program sound-server-late SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$pulse_socket"
  wait_window 30 || { fail "sound-server-late: no window within 30 s"; return 1; }
  check_moment title late-title 30 || return 1
  if grep -q '^kelmora: no sound device (' "$log"; then pass "sound-server-late: $(head -1 "$log")"; else
    fail "sound-server-late: no line says there is no sound device: $(head -3 "$log")"; return 1; fi
  sleep 2
  start_sound_server || { fail "sound-server-late: PulseAudio did not start: $(tail -3 "$work/logs/pulse.log")"; return 1; }
  if server_sees_program 10; then pass "sound-server-late: the server started after the program sees its stream"; else
    fail "sound-server-late: no stream of the program on the server started after it"; return 1; fi
  if wait_line 'the sound is back' 5; then pass "sound-server-late: a line says the sound is back"; else
    fail "sound-server-late: no line says the sound is back: $(head -3 "$log")"; fi
  close_program sound-server-late
  two_lines sound-server-late
}

# ---- 4. The window manager started with the program --------------------------
manager_starts=6

case_manager_at_start() {
  local i
  for i in $(seq "$manager_starts"); do
    stop_display
    start_display 800x600 "$work/logs/xvfb-manager-$i.log" || { fail "manager-at-start $i: Xvfb did not start"; return 1; }
    openbox --sm-disable >"$work/logs/openbox-$i.log" 2>&1 &
    wm_pid=$!
    start_program "manager-at-start-$i"
    wait_shown 5 || { fail "manager-at-start $i: no window shown within 5 s"; return 1; }
    check_moment title "manager-title-$i" 15 || return 1
    stop_program
  done
  pass "manager-at-start: the window shown and the title in it, $manager_starts starts of $manager_starts"
}

# ---- 5. A window manager that never maps the window --------------------------
case_manager_stalled() {
  stop_display
  start_display 800x600 "$work/logs/xvfb-stalled.log" || { fail "manager-stalled: Xvfb did not start"; return 1; }
  local ready="$work/logs/stalled-manager.log" before after
  python3 "$here/tests/e2e/stalled_manager.py" >"$ready" 2>&1 &
  wm_pid=$!
  for _ in $(seq 50); do grep -q ready "$ready" && break; sleep 0.1; done
  grep -q ready "$ready" || { fail "manager-stalled: the stalled manager did not come up: $(cat "$ready")"; return 1; }
  start_program manager-stalled
  # Past the start's bounded wait for the map; then a second of frames.
  sleep 4
  before=$(processor_ticks "$program_pid")
  sleep 1
  after=$(processor_ticks "$program_pid")
  if ((after > before)); then pass "manager-stalled: the program runs its frames with its window never shown"; else
    fail "manager-stalled: the program's processor time stands still (${before} ticks), as in a wait without end"; fi
  kill -TERM "$program_pid" 2>/dev/null || true
  wait_exit 5
  if ((exit_status == 0)); then pass "manager-stalled: ended by SIGTERM, exit status 0"; else
    fail "manager-stalled: exit status $exit_status after SIGTERM"; fi
}

for c in ime sound_server sound_server_late manager_at_start manager_stalled; do
  echo "---- $c"
  "case_$c" || true
  stop_program
  stop_input_method
  stop_sound_server
done

echo "logs and screenshots: $work"
echo "desktop: $passed passed, $failed failed"
((failed == 0))
