# shellcheck shell=bash
# What the scripts that drive the real program under Xvfb share; sourced,
# never run. The sourcing script sets, before it calls what uses them:
#   work    its folder of artifacts (emptied by prepare_work),
#   stage   the build's stage folder (for copy_stage),
#   frames  the e2e_frames tool (for photograph_until).
# It offers:
#   prepare_work <sub...>   empties $work, makes its subfolders and a 0700
#                           runtime folder, and sets the program's environment
#   copy_stage <folder> <part...>   a run folder from the stage folder
#   start_display <size> <log>, stop_display   an Xvfb display (xvfb_pid)
#   windows                 how many windows the program has (shown or not)
#   wait_window <seconds>, wait_exit <seconds>   the window and the end of
#                           program_pid (wait_exit sets exit_status)
#   wait_shown <seconds>    the program's window shown on the screen
#   photograph_until <reference> <moment> <shot> <report> <seconds> [pid]
#   press <key>             a key held down, then released
#   start_input_method <folder>, stop_input_method   IBus with Anthy in
#                           hiragana mode for the display (im_env: what a
#                           program needs to find it)
#   connected_to_input_method <pid>   whether <pid> talks to its daemon
#   cleanup                 the EXIT trap, already set: stops program_pid
#                           (with program_signal, TERM by default), then runs
#                           cleanup_extra when the script defines one, then
#                           stops the input method, wm_pid and xvfb_pid.
# shellcheck disable=SC2154 # work, stage and frames come from the sourcing script

xvfb_pid=""
wm_pid=""
program_pid=""
cleanup() {
  if [ -n "$program_pid" ]; then kill -s "${program_signal:-TERM}" "$program_pid" 2>/dev/null || true; fi
  if declare -F cleanup_extra >/dev/null; then cleanup_extra || true; fi
  stop_input_method
  stop_display
}
trap cleanup EXIT

# prepare_work <subfolder...>: an empty $work with the named subfolders.
prepare_work() {
  rm -rf "$work"
  local sub
  for sub in runtime "$@"; do mkdir -p "$work/$sub"; done
  chmod 700 "$work/runtime"
  # The program's lock files live under $work, away from any other copy on
  # the machine: in the runtime folder, and in the cache folder, which a copy
  # started without a runtime folder locks.
  export XDG_RUNTIME_DIR="$work/runtime"
  export XDG_CACHE_HOME="$work/cache"
  export SDL_AUDIODRIVER=dummy
  unset WAYLAND_DISPLAY
}

# copy_stage <folder> <part...>: the program and 設定.ini, plus the named
# parts of the stage folder (se.dat, image.dat, se, image).
copy_stage() {
  local folder=$1
  shift
  mkdir -p "$folder"
  cp "$stage/kelmora" "$stage/設定.ini" "$folder/"
  local part
  for part in "$@"; do cp -r "$stage/$part" "$folder/"; done
}

# Starts an X server with a screen of <size> (WIDTHxHEIGHT), its output in
# <log>, and points DISPLAY at it; false when it does not come up within 10 s.
start_display() {
  local size=$1 log=$2
  rm -f "$work/display"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset >"$log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || return 1
  DISPLAY=":$(head -1 "$work/display")"
  export DISPLAY
}

# Stops the window manager, if any, and the X server.
stop_display() {
  [ -n "$wm_pid" ] && { kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; }
  [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; }
  wm_pid=""
  xvfb_pid=""
}

windows() { { xdotool search --name '^Kelmora$' 2>/dev/null || true; } | wc -l; }

# wait_for <seconds> <command...>: runs the command every 20 ms until it
# succeeds; false after <seconds>, or when program_pid ends first.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  while ((SECONDS < deadline)); do
    "$@" && return 0
    kill -0 "$program_pid" 2>/dev/null || return 1
    sleep 0.02
  done
  return 1
}

has_window() { (($(windows) > 0)); }
# Mapped, and its manager's frame too.
window_shown() { xdotool search --onlyvisible --name '^Kelmora$' >/dev/null 2>&1; }

# wait_window <seconds>: waits for the window of program_pid.
wait_window() { wait_for "$1" has_window; }

# wait_shown <seconds>: waits until the server shows the program's window.
wait_shown() { wait_for "$1" window_shown; }

# processor_ticks <pid>: the process's user and system time (all its
# threads), in clock ticks; 0 once it has ended.
processor_ticks() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || { echo 0; return; }
  # Counted after the name in parentheses, which may hold spaces: the state
  # (field 3) first, so utime and stime (fields 14 and 15) at 11 and 12.
  read -ra fields <<<"${stat##*) }"
  echo $((fields[11] + fields[12]))
}

# wait_exit <seconds>: waits for program_pid's end and sets exit_status (124
# when it had to be stopped); program_pid is then empty. Not in a subshell:
# only this shell can wait for its child.
wait_exit() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$program_pid" 2>/dev/null && ((SECONDS < deadline)); do sleep 0.1; done
  if kill -0 "$program_pid" 2>/dev/null; then
    kill -9 "$program_pid" 2>/dev/null || true
    wait "$program_pid" 2>/dev/null || true
    exit_status=124
  else
    exit_status=0
    wait "$program_pid" || exit_status=$?
  fi
  program_pid=""
}

# Photographs the screen as <shot> until it shows <moment> (compared with the
# headless frame in <reference> over its fixed parts, the comparison written
# to <report>); false once <seconds> pass or, when given, <pid> has ended.
photograph_until() {
  local reference=$1 moment=$2 shot=$3 report=$4 deadline=$((SECONDS + $5)) pid=${6:-}
  while :; do
    import -window root "$shot" 2>/dev/null || true
    "$frames" compare "$moment" "$reference" "$shot" >"$report" 2>&1 && return 0
    ((SECONDS < deadline)) || return 1
    [ -z "$pid" ] || kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.15
  done
}

# A key held long enough for the drill's 20 ms frames to see it down.
press() {
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
}

# ---- A Japanese input method ------------------------------------------------------

im_home=""
im_pids=()
im_env=()

# start_input_method <folder>: IBus for the display $DISPLAY as a Japanese
# learner runs it: the daemon with its XIM server, the Anthy engine chosen
# and in hiragana mode from its start, on a session bus of its own. Its
# settings, sockets and logs live in <folder> (emptied first). Sets im_env,
# the environment in which a program finds the method (HOME, the XDG
# folders, the session bus, XMODIFIERS); false when Anthy is not the engine,
# or the XIM server not up, within 20 s.
start_input_method() {
  local folder=$1 deadline=$((SECONDS + 20))
  stop_input_method
  rm -rf "$folder"
  im_home="$folder/home"
  mkdir -p "$im_home/.config/glib-2.0/settings"
  # Anthy starts in Latin mode unless its settings say otherwise. GSettings'
  # keyfile backend keeps them in a file, with no settings daemon.
  printf '[org/freedesktop/ibus/engine/anthy/common]\ninput-mode=0\n' \
    >"$im_home/.config/glib-2.0/settings/keyfile"
  # A bus that starts no service on demand: what a desktop's bus would start
  # (portals, accessibility) is no part of the test.
  cat >"$folder/bus.conf" <<BUS
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$folder</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
BUS
  # The engine is a Python program: the system's python3, which has the
  # IBus bindings, comes first on PATH.
  im_env=(HOME="$im_home" XDG_CONFIG_HOME="$im_home/.config" XDG_CACHE_HOME="$im_home/.cache"
    XDG_DATA_HOME="$im_home/.local/share" GSETTINGS_BACKEND=keyfile NO_AT_BRIDGE=1 PATH="/usr/bin:/bin:$PATH")
  env "${im_env[@]}" dbus-daemon --config-file="$folder/bus.conf" --nofork --print-address=3 \
    3>"$folder/bus-address" 2>"$folder/bus.log" &
  im_pids+=($!)
  until [ -s "$folder/bus-address" ]; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
  im_env+=(DBUS_SESSION_BUS_ADDRESS="$(head -1 "$folder/bus-address")")
  # The daemon ends itself when its parent does: it is this shell's child.
  env "${im_env[@]}" ibus-daemon --xim --single --emoji-extension=disable >"$folder/ibus.log" 2>&1 &
  im_pids+=($!)
  until [ "$(env "${im_env[@]}" ibus engine 2>/dev/null)" = anthy ] &&
    xprop -root XIM_SERVERS 2>/dev/null | grep -q '@server=ibus'; do
    ((SECONDS < deadline)) || return 1
    env "${im_env[@]}" ibus engine anthy >/dev/null 2>&1 || true
    sleep 0.2
  done
  im_env+=(XMODIFIERS=@im=ibus GTK_IM_MODULE=ibus QT_IM_MODULE=ibus)
}

# Stops the daemon and the bus, then every process still running with the
# method's HOME: the XIM server and the engine leave the daemon's process
# tree, and a program started in im_env is ended too.
stop_input_method() {
  [ -n "$im_home" ] || return 0
  local pid environ left=()
  for pid in "${im_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${im_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    if grep -qzx "HOME=$im_home" "$environ" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      left+=("$pid")
    fi
  done
  for pid in "${left[@]}"; do
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.02
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  im_home=""
  im_pids=()
  im_env=()
}

# connected_to_input_method <pid>: whether the process holds a connection
# to the IBus daemon (one of its sockets is the peer of one of the daemon's).
connected_to_input_method() {
  local pid=$1 daemon=${im_pids[1]:-}
  [ -n "$daemon" ] || return 1
  ss -xpH 2>/dev/null | awk -v program="pid=$pid," -v daemon="pid=$daemon," '
    index($0, program) { mine[$6] = 1 }
    index($0, daemon) { theirs[$8] = 1 }
    END { for (inode in mine) if (inode in theirs) found = 1; exit !found }'
}
