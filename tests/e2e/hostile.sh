#!/usr/bin/env bash
# The real program under a real X server, started from copies of its stage
# folder that a hostile user or a damaged disk has prepared:
#
# 1. hijack: run from /tmp/<random>/game/, where /tmp/<random>/ is writable
#    by everyone with the sticky bit (as /tmp) and holds a GAME.dat of
#    another user with another title picture. The program passes it over
#    (stderr says so, naming it), shows its own title and plays a round from
#    its own archives.
# 2. bombs: loose files only, the seven pictures being 74-byte PNGs that
#    declare 16-bit 8192x8192 and cut their IDAT, four sounds being 12 KB
#    mono WAVs that declare 1 Hz. A round is played without those pictures
#    and sounds, stderr names each of them, and the peak RSS stays under a
#    bound (HOSTILE_RSS_LIMIT_MB, 300 by default). Prints the peak RSS, the
#    time from the start to the first window and to the stderr line of the
#    last picture loaded (the title's first frame follows it).
# 3. fifo: 設定.ini is a FIFO. The title shows (nothing blocks on the FIFO)
#    and Alt+F4 closes the program with status 0.
# 4. lock: the program run as a user of its own, XDG_RUNTIME_DIR unset, HOME
#    a folder of that user. (a) Another user's lock file at
#    /tmp/kelmora-<uid>.lock, held locked, does not keep the program from
#    starting; (b) once the lock file the program made in its own folder
#    belongs to another user, the program ends with an error whose stderr
#    line names that file. Cases 1 and 4 are skipped unless run as root.
# 5. damaged: image.dat cut in half and one byte of se.dat flipped. A round is
#    played (without the pictures), and stderr names what failed.
# 6. readonly-home: the program run as another user whose HOME is a folder
#    of root's that it cannot write, XDG_RUNTIME_DIR unset: no folder is
#    made in a home that is not the user's, so no lock can be made; stderr
#    says so in one line naming the folder and its owner, and a round is
#    played. Skipped unless run as root.
# 7. link: run from <sticky>/game/, <sticky> being writable by everyone with
#    the sticky bit (as /tmp), where another user has made GAME.dat, a
#    symbolic link to the program's own game/se.dat. The program passes the
#    link over (stderr says so, naming it), shows its own title and plays a
#    round from its own archives. Skipped unless run as root.
# 8. elsewhere: the program started by its full path from / (it plays a
#    round with its own archives, no "missing" line), then from a folder
#    holding another title picture and 設定.ini (its own title shows).
# 9. sjis: the stage copied to a folder whose name is Shift_JIS bytes
#    (計算ドリル in CP932, as unzip leaves it): a round, no "missing" line.
# 10. closed: started with descriptors 0-2 closed, beside an archive that is
#    passed over with a stderr line (others may write it). 0-2 are /dev/null while it runs, the
#    lock file stays empty, and a round is played.
# 11. loader: started through the dynamic loader the program names, with a
#    relative path ("ld-linux-x86-64.so.2 game/kelmora", the way round a
#    noexec mount): a round with its own archives, no "missing" line.
# 12. sessions: two copies of one user with one HOME, one started with
#    XDG_RUNTIME_DIR (a desktop session) and one without (ssh or su), in
#    either order: the second ends at once with an error whose line names
#    the lock file in the home's cache folder; the first plays a round.
# 13. soroban: the program and its archives alone in a folder whose CP932
#    name holds 0x5C as a second byte (ソロバン: 83 5C 83 8D 83 6F 83 93), as
#    a user unzips it: a round, nothing missing, not a stderr line.
# 14. twin: run from twin/games/kel beside an empty twin/Games (which sorts
#    first) and a twin/games/KEL holding a damaged image.dat: a round from
#    the program's own archives, nothing missing, not a stderr line.
# 15. unlisted: run as another user from a folder of mode 0711 (it can be
#    entered, not listed), as under /opt: a round from its archives, nothing
#    missing, not a stderr line. Skipped unless run as root.
# 16. trust_loose: loose files of another user's (image/kelmora.png and
#    設定.ini) in a program folder others may write: each is passed over with
#    its line, as the archives there are. Skipped unless run as root.
# 17. trust_link_part: the image folder is another user's symbolic link: each
#    picture is passed over with a line naming the link, and a round is
#    played without them. Skipped unless run as root.
# 18. display_lost: the program's X server ends under it (a logout, a display
#    server restart) once the title shows, three times with no input method
#    and three times with IBus (Anthy in hiragana mode, its XIM server on)
#    connected: status 1 and one stderr line that says the display is lost,
#    each time. Each run has an X server of its own.
# 19. trust_acl: image.dat carries an access list that lets another user
#    write it (setfacl u:<uid>:rw, its mode still -rw-rw-r--): it is passed
#    over with a line naming that user and the access list, and a round is
#    played from se.dat without the pictures. Skipped unless run as root.
# 20. trust_group: a root folder handed over to a user through that user's
#    own group (root:<group> 2775, its files 0664), the program run as that
#    user (an account and group made for the case): a round, nothing
#    missing, not a stderr line. Skipped unless run as root.
# 21. trust_open_once: the program's own archives and loose folders in a
#    folder open to everyone (0777): every file passed over is named once,
#    however often the start meets it.
# 22. sparse: run from <sticky>/kel beside kel.dat, another user's sparse
#    file in the sticky folder (as /tmp/kel.dat beside /tmp/kel): a version-6
#    header that claims a table block of 1 GiB. It is passed over before a
#    byte of it is read: the peak RSS stays under 100 MB
#    (HOSTILE_SPARSE_RSS_LIMIT_MB; 512 in a sanitizer build, whose own
#    bookkeeping is counted), the stderr line names its owner, and a round is
#    played from the program's own archives. Skipped unless run as root.
# 23. twin_sounds: run from tw/games/kel beside tw/GAMES/kel holding another
#    valid archive named se.dat (the program's pictures) without the sounds:
#    every sound loads (all load before the title) and a round is played from
#    the program's own archives; no sound missing, not a stderr line.
#
# Every case fails on a crash (a signal), a hang (each step has a deadline),
# a sanitizer report on stderr or a missing stderr line. Rounds are played
# as tests/e2e/run_e2e.sh plays them: Enter on the title, Space on the
# settings screen, Enter on the explanation, "1" and Enter for each of five
# problems, Enter on the results, Alt+F4 at the next title; each moment's
# screenshot is compared with a headless frame of the same resources
# (e2e_frames). The X screen is 800x600, audio goes to SDL's dummy driver.
#
# The cases are those of the list above (its "N. name:" lines), each the
# function case_<name> (a dash read as an underscore). They run side by side,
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
hijack_root=""
lock_root=""
old_lock=""
# The cases running (in the runner's shell; none in a case's).
running=()
cleanup_extra() {
  local pid
  for pid in "${running[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${running[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -n "$watch_pid" ] && kill "$watch_pid" 2>/dev/null || true
  [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null || true
  [ -n "$old_lock" ] && rm -f "$old_lock"
  [ -n "$hijack_root" ] && rm -rf "$hijack_root"
  [ -n "$lock_root" ] && rm -rf "$lock_root"
  [ -n "$readonly_root" ] && rm -rf "$readonly_root"
  [ -n "${unlisted_root:-}" ] && rm -rf "$unlisted_root"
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

# start <name> <folder> [env arguments...]: starts the program in <folder>
# with its stderr and stdout in logs/<name>.log; sets program_pid and
# started_ms, and a watcher that keeps the program's VmHWM (kB) in
# logs/<name>.hwm and stops it past rss_kill_mb.
start() {
  local name=$1 folder=$2
  shift 2
  log="$work/logs/$name.log"
  started_ms=$(now_ms)
  (cd "$folder" && exec env "$@" ./kelmora) >"$log" 2>&1 &
  program_pid=$!
  watch_memory "$program_pid" "$work/logs/$name.hwm" &
  watch_pid=$!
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

is_root() { [ "$(id -u)" = 0 ]; }

# ---- 1. An archive planted in a folder that everyone can write --------------------
case_hijack() {
  if ! is_root; then
    skip "needs root for chown"
    return
  fi
  hijack_root=$(mktemp -d /tmp/kelmora-hostile.XXXXXX)
  # Sticky, as /tmp: without it the program's own folder could be swapped
  # too, and nothing below it would be used (see the trust-loose case).
  chmod 1777 "$hijack_root"
  local game="$hijack_root/game"
  case_folder "$game" se.dat image.dat
  # GAME.dat holds the folder game's files: every picture and sound, the
  # title being the explanation's picture.
  local plant="$work/plant"
  mkdir -p "$plant/se" "$plant/image"
  cp -r "$stage/image" "$stage/se" "$plant/image/"
  cp "$stage/image/setumei.png" "$plant/image/image/kelmora.png"
  "$pack" "$plant" >"$work/logs/plant-pack.log" 2>&1 || { failure "cannot pack the planted archive"; return; }
  mv "$plant/image.dat" "$hijack_root/GAME.dat"
  chown "$foreign_uid:$foreign_uid" "$hijack_root/GAME.dat"
  chmod 0644 "$hijack_root/GAME.dat"
  note "planted $hijack_root/GAME.dat (uid $foreign_uid) in a 1777 folder"

  start hijack "$game"
  visit hijack normal round 30
  expect_line "passed over archive" "${hijack_root##*/}" "GAME.dat"
  no_window_left
  rm -rf "$hijack_root"
  hijack_root=""
}

# ---- 2. Small files that declare huge pictures and sounds ------------------------
write_bombs() {
  python3 - "$@" <<'EOF'
import struct, sys, zlib

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

folder, pictures, sounds = sys.argv[1], sys.argv[2].split(), sys.argv[3].split()
# 8192 x 8192, 16 bits a channel, RGBA, whole chunks; the IDAT holds the first
# 17 bytes of a deflate stream: 74 bytes in all.
ihdr = chunk(b"IHDR", struct.pack(">IIBBBBB", 8192, 8192, 16, 6, 0, 0, 0))
idat = chunk(b"IDAT", zlib.compress(bytes(1 << 20))[:17])
png = b"\x89PNG\r\n\x1a\n" + ihdr + idat + chunk(b"IEND", b"")
assert len(png) == 74
for name in pictures:
    open(f"{folder}/image/{name}.png", "wb").write(png)
# 12 KB of mono 16-bit PCM at 1 Hz: about 6000 s of sound, which converted to
# 44.1 kHz stereo just fits under the kit's bound of 1 GiB a sound.
data = bytes(12000 - 44)
fmt = struct.pack("<HHIIHH", 1, 1, 1, 2, 2, 16)
wav = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt
wav += b"data" + struct.pack("<I", len(data)) + data
for name in sounds:
    open(f"{folder}/se/{name}.wav", "wb").write(wav)
EOF
}

case_bombs() {
  local folder="$work/bombs" pictures="x o arror kaasoru kelmora setumei alt_f4" sounds="velbrook bgm1 bgm0 se0"
  case_folder "$folder" se image
  write_bombs "$folder" "$pictures" "$sounds"
  note "7 PNGs of $(stat -c %s "$folder/image/x.png") bytes, 4 WAVs of $(stat -c %s "$folder/se/bgm1.wav") bytes"

  start bombs "$folder"
  if wait_window_timed 60; then
    note "first window after $window_ms ms"
    local _
    for _ in $(seq 3000); do
      if grep -q 'alt_f4\.png' "$log"; then
        note "stderr line of the last picture (alt_f4.png) after $(($(now_ms) - started_ms)) ms"
        break
      fi
      kill -0 "$program_pid" 2>/dev/null || break
      sleep 0.02
    done
    if check_moment bare title bombs-title 60; then
      play_round bombs bare || true
    fi
    xdotool key alt+F4
  else
    failure "no window within 60 s"
  fi
  end_program bombs zero
  local hwm_kb
  hwm_kb=$(cat "$work/logs/bombs.hwm" 2>/dev/null || echo 0)
  note "peak RSS (VmHWM) $((hwm_kb / 1024)) MB, bound $rss_limit_mb MB"
  ((hwm_kb <= rss_limit_mb * 1024)) || failure "peak RSS $((hwm_kb / 1024)) MB over $rss_limit_mb MB"
  local name
  for name in $pictures; do expect_line "$name.png"; done
  for name in $sounds; do expect_line "$name.wav"; done
  no_window_left
}

# ---- 3. A FIFO for a settings file ------------------------------------------------
case_fifo() {
  local folder="$work/fifo"
  case_folder "$folder" se.dat image.dat
  rm "$folder/設定.ini"
  mkfifo "$folder/設定.ini"
  start fifo "$folder"
  visit fifo normal title 30
  [ -p "$folder/設定.ini" ] || failure "設定.ini is no longer the FIFO"
  no_window_left
}

# ---- 4. A lock file that another user holds ---------------------------------------
# The program runs as a user of its own (lock_uid), so the squatted path is
# one that no other program on this machine uses; its folder and HOME lie in
# a fresh folder under /tmp that this user owns.
case_lock() {
  if ! is_root; then
    skip "needs root for chown and another uid"
    return
  fi
  lock_root=$(mktemp -d /tmp/kelmora-lock.XXXXXX)
  local folder="$lock_root/game" home="$lock_root/home"
  case_folder "$folder" se.dat image.dat
  mkdir -p "$home"
  chown -R "$lock_uid:$lock_uid" "$lock_root"
  local -a as_user=(-u XDG_RUNTIME_DIR -u XDG_CACHE_HOME "HOME=$home"
    setpriv "--reuid=$lock_uid" "--regid=$lock_uid" --clear-groups)

  # (a) The old lock path squatted: made, owned and held by another user.
  local path="/tmp/kelmora-$lock_uid.lock"
  if [ -e "$path" ] || [ -L "$path" ]; then
    failure "$path exists already"
    return
  fi
  old_lock=$path
  : >"$path"
  chown "$foreign_uid:$foreign_uid" "$path"
  (exec 9<"$path" && flock -n 9 && exec sleep 300) &
  holder_pid=$!
  sleep 0.2
  kill -0 "$holder_pid" 2>/dev/null || failure "cannot hold $path"
  note "$path (uid $foreign_uid) held locked; the program runs as uid $lock_uid"
  start lock-squat "$folder" "${as_user[@]}"
  visit lock-squat normal title 30
  no_window_left
  kill "$holder_pid" 2>/dev/null || true
  wait "$holder_pid" 2>/dev/null || true
  holder_pid=""
  rm -f "$old_lock"
  old_lock=""

  # (b) The lock file in the program's own folder handed to another user.
  local own
  own=$(find "$home" -name '*.lock' -type f 2>/dev/null | head -1)
  if [ -z "$own" ]; then
    failure "no lock file under $home"
  else
    note "the program's lock file: ${own#"$home"/} (folder mode $(stat -c %a "$(dirname "$own")"))"
    chown "$foreign_uid:$foreign_uid" "$own"
    start lock-foreign "$folder" "${as_user[@]}"
    end_program lock-foreign error 10
    expect_line "$own"
    no_window_left
  fi
  rm -rf "$lock_root"
  lock_root=""
}

# ---- 5. Damaged archives --------------------------------------------------------------
case_damaged() {
  local folder="$work/damaged"
  case_folder "$folder" se.dat image.dat
  truncate -s $(($(stat -c %s "$folder/image.dat") / 2)) "$folder/image.dat"
  local at=$(($(stat -c %s "$folder/se.dat") / 2)) byte
  byte=$(od -An -tu1 -j "$at" -N1 "$folder/se.dat" | tr -d ' ')
  printf '%b' "$(printf '\\%03o' $((byte ^ 0xff)))" | dd of="$folder/se.dat" bs=1 seek="$at" conv=notrunc status=none
  note "image.dat cut to $(stat -c %s "$folder/image.dat") bytes; se.dat byte $at flipped"

  start damaged "$folder"
  visit damaged bare round 30
  expect_line "kelmora.png"
  no_window_left
}

# ---- 6. Another user with a read-only home and no runtime folder ------------------
# The program's folder is a copy under /tmp (the build folder may be closed to
# other users); HOME is root's and read-only to the user, who is one that owns
# nothing here.
readonly_root=""
case_readonly_home() {
  if ! is_root; then
    skip "needs root for another uid"
    return
  fi
  local uid=12347
  readonly_root=$(mktemp -d /tmp/kelmora-readonly.XXXXXX)
  chmod 755 "$readonly_root"
  local folder="$readonly_root/game" home="$readonly_root/home"
  case_folder "$folder" se.dat image.dat
  mkdir "$home"
  chmod 555 "$home"
  note "HOME $home (mode 555, root's); the program runs as uid $uid"
  start readonly-home "$folder" -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME "HOME=$home" \
    setpriv "--reuid=$uid" "--regid=$uid" --clear-groups
  visit readonly-home normal round 30
  expect_line "no lock folder is made in $home, which belongs to uid 0" "running without a lock"
  local lines
  lines=$(grep -c '^kelmora: ' "$log" || true)
  ((lines == 1)) || failure "$lines stderr lines from the program, one expected"
  [ ! -e "$home/.cache" ] || failure "$home/.cache was made"
  no_window_left
  rm -rf "$readonly_root"
  readonly_root=""
}

# ---- 7. Another user's link in a sticky folder ----------------------------------------
# Followed, GAME.dat would make se.dat stand in for the whole folder game (and
# the program would find neither pictures nor sounds in it). The folder lies
# under $work, so nothing is left behind when the case stops early.
case_link() {
  if ! is_root; then
    skip "needs root for chown"
    return
  fi
  local sticky="$work/link"
  local game="$sticky/game"
  mkdir -p "$sticky"
  chmod 1777 "$sticky"
  case_folder "$game" se.dat image.dat
  ln -s game/se.dat "$sticky/GAME.dat"
  chown -h "$foreign_uid:$foreign_uid" "$sticky/GAME.dat"
  note "$sticky/GAME.dat -> game/se.dat, a link of uid $foreign_uid in a sticky 1777 folder"

  start link "$game"
  visit link normal round 30
  expect_line "passed over archive" "$sticky/GAME.dat" "a symbolic link owned by uid $foreign_uid"
  no_window_left
}

# ---- 8-10. Where the program starts from and with what ---------------------------

# start_from <name> <folder> <program>: as start, but from <folder>, with the
# program named by its full path.
start_from() {
  local name=$1 folder=$2 program=$3
  log="$work/logs/$name.log"
  started_ms=$(now_ms)
  (cd "$folder" && exec "$program") >"$log" 2>&1 &
  program_pid=$!
  watch_memory "$program_pid" "$work/logs/$name.hwm" &
  watch_pid=$!
}

expect_nothing_missing() {
  local missing
  missing=$(grep -c ': missing$' "$log" || true)
  ((missing == 0)) || failure "$missing resources missing, first: $(grep -m1 ': missing$' "$log")"
}

case_elsewhere() {
  local folder="$work/elsewhere/game" other="$work/elsewhere/other"
  case_folder "$folder" se.dat image.dat
  start_from elsewhere / "$folder/kelmora"
  visit elsewhere normal round 30
  expect_nothing_missing
  no_window_left

  # A folder of someone else's files: the explanation's picture as the title.
  mkdir -p "$other/image"
  cp "$stage/image/setumei.png" "$other/image/kelmora.png"
  cp "$stage/設定.ini" "$other/"
  start_from elsewhere-other "$other" "$folder/kelmora"
  visit elsewhere-other normal title 30
  expect_nothing_missing
  no_window_left
}

case_sjis() {
  local folder
  folder="$work/sjis/$(printf '\x8c\x76\x8e\x5a\x83\x68\x83\x8a\x83\x8b')"
  case_folder "$folder" se.dat image.dat
  start sjis "$folder"
  visit sjis normal round 30
  expect_nothing_missing
  no_window_left
}

case_closed() {
  local root="$work/closed" folder="$work/closed/game" lock_file fd target
  case_folder "$folder" se.dat image.dat
  # GAME.dat beside the program's folder, writable by everyone: passed
  # over, with a line for a stderr that is closed.
  cp "$folder/image.dat" "$root/GAME.dat"
  chmod 0666 "$root/GAME.dat"
  lock_file=$(find "$work/runtime" -name '*.lock' -type f | head -1)
  [ -z "$lock_file" ] || : >"$lock_file"
  log="$work/logs/closed.log"
  : >"$log"
  started_ms=$(now_ms)
  (cd "$folder" && exec ./kelmora 0<&- 1>&- 2>&-) &
  program_pid=$!
  watch_memory "$program_pid" "$work/logs/closed.hwm" &
  watch_pid=$!
  if wait_window 30; then
    for fd in 0 1 2; do
      target=$(readlink "/proc/$program_pid/fd/$fd" 2>/dev/null || true)
      [ "$target" = /dev/null ] || failure "descriptor $fd is ${target:-closed}, not /dev/null"
    done
  fi
  visit closed normal round 30
  lock_file=$(find "$work/runtime" -name '*.lock' -type f | head -1)
  if [ -z "$lock_file" ]; then
    failure "no lock file in $work/runtime"
  elif [ -s "$lock_file" ]; then
    failure "the lock file holds: $(head -c 200 "$lock_file")"
  else
    note "descriptors 0-2 on /dev/null, ${lock_file##*/} empty"
  fi
  no_window_left
}

# ---- 11-12. Started through the loader, and from two sessions --------------------

# start_with <name> <folder> <command...>: as start, with the command run
# from <folder> as given.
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

case_loader() {
  local root="$work/loader" loader
  loader=$(readelf -l "$stage/kelmora" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
  if [ -z "$loader" ]; then
    failure "the program names no dynamic loader"
    return
  fi
  case_folder "$root/game" se.dat image.dat
  note "started as: (cd $root && $loader game/kelmora)"
  start_with loader "$root" "$loader" game/kelmora
  visit loader normal round 30
  expect_nothing_missing
  no_window_left
}

# start_session <name> <desktop|ssh>: as start, from the sessions' game
# folder, with the home of the sessions' user and its runtime folder for a
# desktop session, none for an ssh one.
start_session() {
  local name=$1 kind=$2 home="$work/sessions/home"
  if [ "$kind" = ssh ]; then
    start "$name" "$work/sessions/game" -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME "HOME=$home"
  else
    start "$name" "$work/sessions/game" -u XDG_CACHE_HOME "HOME=$home"
  fi
}

# second_copy <name> <first> <second> <round|title>: the copy started in a
# session of kind <first> shows its title; the one started in a session of
# kind <second> then ends at once with its line, and the first plays a round
# when asked to.
second_copy() {
  local name=$1 first=$2 second=$3 what=$4
  local lock="$work/sessions/home/.cache/kelmora/kelmora.lock"
  start_session "$name" "$first"
  if wait_window 30 && check_moment normal title "$name-title" 30; then
    local first_pid=$program_pid first_watch=$watch_pid first_log=$log
    start_session "$name-second" "$second"
    end_program "$name-second" error 10
    expect_line "another copy of the program is already running ($lock)"
    (($(windows) == 1)) || failure "$(windows) windows while the second copy ran"
    program_pid=$first_pid watch_pid=$first_watch log=$first_log
    [ "$what" != round ] || play_round "$name" normal || true
  else
    failure "the first copy showed no title within 30 s"
  fi
  xdotool key alt+F4
  end_program "$name" zero
  no_window_left
}

case_sessions() {
  case_folder "$work/sessions/game" se.dat image.dat
  mkdir -p "$work/sessions/home"
  note "the desktop copy has XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR, the ssh copy none; HOME $work/sessions/home"
  second_copy sessions-desktop-first desktop ssh round
  second_copy sessions-ssh-first ssh desktop title
}

# ---- 13-15. Names as the disk spells them ---------------------------------------

# expect_no_line: the program said nothing on stderr (whose lines may hold
# bytes that are not UTF-8: grep reads them as text).
expect_no_line() {
  local lines
  lines=$(grep -a -c '^kelmora: ' "$log" || true)
  ((lines == 0)) || failure "$lines stderr lines, first: $(grep -a -m1 '^kelmora: ' "$log")"
}

case_soroban() {
  local folder
  folder="$work/soroban/$(printf '\x83\x5c\x83\x8d\x83\x6f\x83\x93')"
  case_folder "$folder" se.dat image.dat
  start soroban "$folder"
  visit soroban normal round 30
  expect_nothing_missing
  expect_no_line
  no_window_left
}

case_twin() {
  local root="$work/twin"
  local folder="$root/games/kel"
  case_folder "$folder" se.dat image.dat
  mkdir -p "$root/Games" "$root/games/KEL"
  head -c 4096 /dev/urandom >"$root/games/KEL/image.dat"
  note "beside $folder: an empty $root/Games and a damaged $root/games/KEL/image.dat"
  start twin "$folder"
  visit twin normal round 30
  expect_nothing_missing
  expect_no_line
  no_window_left
}

unlisted_root=""
case_unlisted() {
  if ! is_root; then
    skip "needs root for another uid"
    return
  fi
  local uid=12348
  unlisted_root=$(mktemp -d /tmp/kelmora-unlisted.XXXXXX)
  chmod 755 "$unlisted_root"
  local folder="$unlisted_root/opt/game" home="$unlisted_root/home"
  case_folder "$folder" se.dat image.dat
  chmod 711 "$folder"
  mkdir "$home"
  chown "$uid:$uid" "$home"
  note "$folder (mode 711, root's); the program runs as uid $uid"
  start unlisted "$folder" -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME "HOME=$home" \
    setpriv "--reuid=$uid" "--regid=$uid" --clear-groups
  visit unlisted normal round 30
  expect_nothing_missing
  expect_no_line
  no_window_left
  rm -rf "$unlisted_root"
  unlisted_root=""
}

# ---- 16-17. Trust: loose files, and links on the way to a file -------------------
# trust_loose: the program's folder is writable by everyone (no sticky bit)
#   and another user has put image/kelmora.png (the explanation's picture) and
#   a 設定.ini of theirs in it. Nothing in that folder is used: each archive
#   and each of the two files gets its line (and no "missing" line), the
#   title shows no picture and the settings screen the start values (as a
#   headless run without pictures or 設定.ini shows them), and Alt+F4 ends
#   the program with status 0.
# trust_link_part: the program's own folder holds se.dat and no image.dat;
#   its image folder is another user's symbolic link to a copy of the
#   program's own pictures. Each picture is passed over with a line naming
#   the link (and no "missing" line), and a round is played without them.
# Both need root (chown) and lie under $work.
case_trust_loose() {
  if ! is_root; then
    skip "needs root for chown"
    return
  fi
  local game="$work/trust-loose/game"
  case_folder "$game" se.dat image.dat
  chmod 0777 "$game"
  mkdir -p "$game/image"
  cp "$stage/image/setumei.png" "$game/image/kelmora.png"
  # Fifteen rows a problem, where the program's own settings ask for three.
  printf '1\n3\n15\n0\n1\n' >"$game/設定.ini"
  chown -R "$foreign_uid:$foreign_uid" "$game/image" "$game/設定.ini"
  note "$game (mode 777) holds image/kelmora.png and 設定.ini of uid $foreign_uid"
  local reference="$work/reference/trust-defaults"
  case_folder "$reference-run" se.dat
  rm "$reference-run/設定.ini"
  mkdir -p "$reference"
  "$frames" reference "$reference-run" "$reference" >"$work/logs/reference-trust-defaults.log" 2>&1 ||
    { failure "the headless run without settings failed"; return; }

  start trust-loose "$game"
  if wait_window 30; then
    # Before its pictures load the screen is black, as the title without
    # them is: look once they would have shown.
    sleep 2
    if check_moment trust-defaults title trust-loose-title 10; then
      press Return
      check_moment trust-defaults settings trust-loose-settings 20 || true
    fi
    xdotool key alt+F4
  else
    failure "no window within 30 s"
  fi
  end_program trust-loose zero
  expect_line "passed over archive" "$game/se.dat" "writable by other users and not sticky"
  expect_line "passed over archive" "$game/image.dat" "writable by other users and not sticky"
  expect_line "passed over file" "$game/image/kelmora.png" "owned by uid $foreign_uid"
  expect_line "passed over file" "$game/設定.ini" "owned by uid $foreign_uid"
  if grep -q 'kelmora\.png: missing$' "$log"; then failure "kelmora.png is also called missing"; fi
  no_window_left
}

case_trust_link_part() {
  if ! is_root; then
    skip "needs root for chown"
    return
  fi
  local root="$work/trust-link-part"
  local game="$root/game"
  case_folder "$game" se.dat
  cp -r "$stage/image" "$root/pictures"
  ln -s ../pictures "$game/image"
  chown -h "$foreign_uid:$foreign_uid" "$game/image"
  note "$game/image -> ../pictures, a link of uid $foreign_uid"

  start trust-link-part "$game"
  visit trust-link-part bare round 30
  expect_line "passed over file" "$game/image/kelmora.png" "reached through the symbolic link $game/image," \
    "owned by uid $foreign_uid"
  expect_nothing_missing
  no_window_left
}

# ---- 19-21. Trust: access lists, the user's own group, one line a file ----------
case_trust_acl() {
  if ! is_root; then
    skip "needs root to judge another user's entry"
    return
  fi
  command -v setfacl >/dev/null || { skip "setfacl is not installed"; return; }
  local game="$work/trust-acl/game"
  case_folder "$game" se.dat image.dat
  chmod 0644 "$game/image.dat"
  setfacl -m "u:$foreign_uid:rw" "$game/image.dat" || { skip "no access lists on this file system"; return; }
  note "$game/image.dat: $(stat -c %A "$game/image.dat"), uid $foreign_uid may write it through an access list"
  start trust-acl "$game"
  visit trust-acl bare round 30
  expect_line "passed over archive" "$game/image.dat" "writable by uid $foreign_uid through an access list"
  no_window_left
}

group_root=""
case_trust_group() {
  if ! is_root; then
    skip "needs root for an account of the case's own"
    return
  fi
  local uid=12349 name=kelmora-hg
  getent group "$name" >/dev/null || groupadd -g "$uid" "$name"
  getent passwd "$name" >/dev/null || useradd -M -N -u "$uid" -g "$name" -s /usr/sbin/nologin "$name"
  group_root=$(mktemp -d /tmp/kelmora-group.XXXXXX)
  chmod 755 "$group_root"
  local folder="$group_root/opt/kelg" home="$group_root/home"
  case_folder "$folder" se.dat image.dat
  chown -R "root:$name" "$folder"
  find "$folder" -type d -exec chmod 2775 {} +
  find "$folder" -type f -exec chmod g+w {} +
  mkdir "$home"
  chown "$uid:$uid" "$home"
  note "$folder (root:$name, 2775, files g+w); the program runs as $name, the group's only account"
  start trust-group "$folder" -u XDG_RUNTIME_DIR -u XDG_CACHE_HOME "HOME=$home" \
    setpriv "--reuid=$uid" "--regid=$uid" --clear-groups
  visit trust-group normal round 30
  expect_nothing_missing
  expect_no_line
  no_window_left
  rm -rf "$group_root"
  group_root=""
  userdel "$name" 2>/dev/null || true
  groupdel "$name" 2>/dev/null || true
}

case_trust_open_once() {
  local game="$work/trust-open-once/game"
  case_folder "$game" se.dat image.dat se image
  chmod 0777 "$game"
  start trust-open-once "$game"
  if wait_window 30; then
    # Every picture and sound the start loads meets the archives again.
    sleep 3
    xdotool key alt+F4
  else
    failure "no window within 30 s"
  fi
  end_program trust-open-once zero
  expect_line "passed over archive" "$game/se.dat" "writable by other users and not sticky"
  expect_line "passed over file" "$game/image/kelmora.png"
  local passed repeated
  passed=$(grep -a -c '^kelmora: passed over ' "$log" || true)
  repeated=$(grep -a '^kelmora: passed over ' "$log" | sed 's/: [^:]*$//' | sort | uniq -d | head -1)
  note "$passed passed-over lines"
  [ -z "$repeated" ] || failure "a file named more than once: $repeated"
  no_window_left
}

# ---- 22-23. Archives met before the program's own ----------------------------------

# write_claiming_archive <file>: a 48-byte version-6 header, scrambled with
# the fallback key (every byte XOR 0x5B), whose table block of 1 GiB follows
# it, the file made sparse so that it costs no disk.
write_claiming_archive() {
  python3 - "$1" <<'EOF'
import struct, sys
header = struct.pack("<HHIQQQQQ", 0x5844, 6, 1 << 30, 48, 48, 0, 0, 932)
assert len(header) == 48
with open(sys.argv[1], "wb") as out:
    out.write(bytes(b ^ 0x5B for b in header))
    out.truncate(48 + (1 << 30))
EOF
}

case_sparse() {
  if ! is_root; then
    skip "needs root for chown"
    return
  fi
  local sticky="$work/sparse"
  local game="$sticky/kel" limit_mb=${HOSTILE_SPARSE_RSS_LIMIT_MB:-100}
  if grep -q '^KELMORA_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    limit_mb=${HOSTILE_SPARSE_RSS_LIMIT_MB:-512}
  fi
  mkdir -p "$sticky"
  chmod 1777 "$sticky"
  case_folder "$game" se.dat image.dat
  write_claiming_archive "$sticky/kel.dat"
  chown "$foreign_uid:$foreign_uid" "$sticky/kel.dat"
  chmod 0644 "$sticky/kel.dat"
  note "$sticky/kel.dat (uid $foreign_uid, $(du -k "$sticky/kel.dat" | cut -f1) kB on disk) claims a 1 GiB table block"

  start sparse "$game"
  visit sparse normal round 30
  local hwm_kb
  hwm_kb=$(cat "$work/logs/sparse.hwm" 2>/dev/null || echo 0)
  note "peak RSS (VmHWM) $((hwm_kb / 1024)) MB, bound $limit_mb MB"
  ((hwm_kb > 0 && hwm_kb <= limit_mb * 1024)) || failure "peak RSS $((hwm_kb / 1024)) MB, bound $limit_mb MB"
  expect_line "passed over archive" "$sticky/kel.dat" "owned by uid $foreign_uid"
  expect_nothing_missing
  no_window_left
  # Left behind, 1 GiB of zeros would be read by whatever copies the logs.
  rm -f "$sticky/kel.dat"
}

case_twin_sounds() {
  local root="$work/twin-sounds/tw"
  local folder="$root/games/kel"
  case_folder "$folder" se.dat image.dat
  mkdir -p "$root/GAMES/kel"
  cp "$stage/image.dat" "$root/GAMES/kel/se.dat"
  note "beside $folder: $root/GAMES/kel/se.dat, a valid archive without the sounds"
  start twin-sounds "$folder"
  visit twin-sounds normal round 30
  expect_nothing_missing
  expect_no_line
  no_window_left
}

# ---- 18. The X server taken away --------------------------------------------------
# It stops its case's X server, and starts one for each run.
display_lost_runs=3
case_display_lost() {
  local folder="$work/display-lost" method run name lines env_args
  case_folder "$folder" se.dat image.dat
  stop_display
  for method in none ibus; do
    for run in $(seq "$display_lost_runs"); do
      name="display-lost-$method-$run"
      start_display 800x600 "$work/logs/$name-xvfb.log" || { failure "$name: Xvfb did not start"; return; }
      env_args=()
      if [ "$method" = ibus ]; then
        start_input_method "$work/ime" || { failure "$name: IBus with Anthy did not come up"; return; }
        env_args=("${im_env[@]}")
      fi
      start "$name" "$folder" "${env_args[@]}"
      if wait_window 30 && check_moment normal title "$name-title" 30; then
        if [ "$method" = ibus ] && ! connected_to_input_method "$program_pid"; then
          failure "$name: the program is not connected to IBus"
        fi
        kill "$xvfb_pid"
        wait "$xvfb_pid" 2>/dev/null || true
        xvfb_pid=""
      else
        failure "$name: the title never showed"
      fi
      end_program "$name" error 15
      ((exit_status == 1)) || failure "$name: exit status $exit_status, 1 expected"
      lines=$(wc -l <"$log")
      if ((lines == 1)) && grep -q '^kelmora: the connection to the display is lost' "$log"; then
        note "$name: $(cat "$log")"
      else
        failure "$name: $lines stderr lines, the one of a lost display expected: $(head -3 "$log")"
      fi
      stop_input_method
      stop_display
    done
  done
}

# ---- The runner -------------------------------------------------------------------

top=$work
if [ -n "${HOSTILE_CASES:-}" ]; then
  read -ra cases <<<"$HOSTILE_CASES"
else
  mapfile -t cases < <(sed -n '1,/^set -euo pipefail/s/^# [0-9]*\. \([a-z_-]*\):.*/\1/p' "$0" | tr - _)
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
