# shellcheck shell=bash
# The hostile cases about the files the program meets: an archive planted
# beside it, pictures and sounds that declare huge sizes, a FIFO for its
# settings, a lock file and a home that are not its user's, damaged archives,
# another user's link. Sourced by tests/e2e/hostile.sh, whose helpers they
# use; its runner takes the numbered lines below for its cases, in the order
# of their numbers.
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
# shellcheck disable=SC2154 # work, stage, log and the other settings come from hostile.sh

# ---- 1. An archive planted in a folder that everyone can write --------------------
case_hijack() {
  need_root "chown" || return 0
  make_case_root hijack
  # Sticky, as /tmp: without it the program's own folder could be swapped
  # too, and nothing below it would be used (see the trust-loose case).
  chmod 1777 "$case_root"
  local game="$case_root/game"
  case_folder "$game" se.dat image.dat
  # GAME.dat holds the folder game's files: every picture and sound, the
  # title being the explanation's picture.
  local plant="$work/plant"
  mkdir -p "$plant/se" "$plant/image"
  cp -r "$stage/image" "$stage/se" "$plant/image/"
  cp "$stage/image/setumei.png" "$plant/image/image/kelmora.png"
  "$pack" "$plant" >"$work/logs/plant-pack.log" 2>&1 || { failure "cannot pack the planted archive"; return; }
  mv "$plant/image.dat" "$case_root/GAME.dat"
  chown "$foreign_uid:$foreign_uid" "$case_root/GAME.dat"
  chmod 0644 "$case_root/GAME.dat"
  note "planted $case_root/GAME.dat (uid $foreign_uid) in a 1777 folder"

  start hijack "$game"
  visit hijack normal round 30
  expect_line "passed over archive" "${case_root##*/}" "GAME.dat"
  no_window_left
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
  need_root "chown and another uid" || return 0
  make_case_root lock
  local folder="$case_root/game" home="$case_root/home"
  case_folder "$folder" se.dat image.dat
  mkdir -p "$home"
  chown -R "$lock_uid:$lock_uid" "$case_root"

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
  start_as lock-squat "$folder" "$lock_uid" "$home"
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
    start_as lock-foreign "$folder" "$lock_uid" "$home"
    end_program lock-foreign error 10
    expect_line "$own"
    no_window_left
  fi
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
# The program's folder is a copy under /tmp; HOME is root's and read-only to
# the user, who is one that owns nothing here.
case_readonly_home() {
  need_root "another uid" || return 0
  local uid=12347
  make_case_root readonly
  local folder="$case_root/game" home="$case_root/home"
  case_folder "$folder" se.dat image.dat
  mkdir "$home"
  chmod 555 "$home"
  note "HOME $home (mode 555, root's); the program runs as uid $uid"
  start_as readonly-home "$folder" "$uid" "$home"
  visit readonly-home normal round 30
  expect_line "no lock folder is made in $home, which belongs to uid 0" "running without a lock"
  local lines
  lines=$(grep -c '^kelmora: ' "$log" || true)
  ((lines == 1)) || failure "$lines stderr lines from the program, one expected"
  [ ! -e "$home/.cache" ] || failure "$home/.cache was made"
  no_window_left
}

# ---- 7. Another user's link in a sticky folder ----------------------------------------
# Followed, GAME.dat would make se.dat stand in for the whole folder game (and
# the program would find neither pictures nor sounds in it). The folder lies
# under $work, so nothing is left behind when the case stops early.
case_link() {
  need_root "chown" || return 0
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
