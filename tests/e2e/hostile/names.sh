# shellcheck shell=bash
# The hostile cases about names as the disk spells them: folders named in
# Shift_JIS (CP932) bytes, folders that differ from others only in case, a
# folder that can be entered but not listed. Sourced by tests/e2e/hostile.sh,
# whose helpers they use; its runner takes the numbered lines below for its
# cases, in the order of their numbers.
#
# 9. sjis: the stage copied to a folder whose name is Shift_JIS bytes
#    (計算ドリル in CP932, as unzip leaves it): a round, no "missing" line.
# 13. soroban: the program and its archives alone in a folder whose CP932
#    name holds 0x5C as a second byte (ソロバン: 83 5C 83 8D 83 6F 83 93), as
#    a user unzips it: a round, nothing missing, not a stderr line.
# 14. twin: run from twin/games/kel beside an empty twin/Games (which sorts
#    first) and a twin/games/KEL holding a damaged image.dat: a round from
#    the program's own archives, nothing missing, not a stderr line.
# 15. unlisted: run as another user from a folder of mode 0711 (it can be
#    entered, not listed), as under /opt: a round from its archives, nothing
#    missing, not a stderr line. Skipped unless run as root.
# 23. twin_sounds: run from tw/games/kel beside tw/GAMES/kel holding another
#    valid archive named se.dat (the program's pictures) without the sounds:
#    every sound loads (all load before the title) and a round is played from
#    the program's own archives; no sound missing, not a stderr line.
# shellcheck disable=SC2154 # work, stage, log and the other settings come from hostile.sh

# ---- 9, 13-15. Names as the disk spells them ----------------------------------------
case_sjis() {
  local folder
  folder="$work/sjis/$(printf '\x8c\x76\x8e\x5a\x83\x68\x83\x8a\x83\x8b')"
  case_folder "$folder" se.dat image.dat
  start sjis "$folder"
  visit sjis normal round 30
  expect_nothing_missing
  no_window_left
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

case_unlisted() {
  need_root "another uid" || return 0
  local uid=12348
  make_case_root unlisted
  local folder="$case_root/opt/game" home="$case_root/home"
  case_folder "$folder" se.dat image.dat
  chmod 711 "$folder"
  mkdir "$home"
  chown "$uid:$uid" "$home"
  note "$folder (mode 711, root's); the program runs as uid $uid"
  start_as unlisted "$folder" "$uid" "$home"
  visit unlisted normal round 30
  expect_nothing_missing
  expect_no_line
  no_window_left
}

# ---- 23. A twin folder's archive met before the program's own ----------------------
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
