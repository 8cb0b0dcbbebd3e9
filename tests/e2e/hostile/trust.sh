# shellcheck shell=bash
# The hostile cases about whose files the program trusts: loose files and
# links of another user, an access list, a folder handed over through a group,
# a folder open to everyone, another user's sparse archive. Sourced by
# tests/e2e/hostile.sh, whose helpers they use; its runner takes the numbered
# lines below for its cases, in the order of their numbers.
#
# 16. trust_loose: loose files of another user's (image/kelmora.png and
#    設定.ini) in a program folder others may write: each is passed over with
#    its line, as the archives there are. Skipped unless run as root.
# 17. trust_link_part: the image folder is another user's symbolic link: each
#    picture is passed over with a line naming the link, and a round is
#    played without them. Skipped unless run as root.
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
# shellcheck disable=SC2154 # work, stage, log and the other settings come from hostile.sh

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
  need_root "chown" || return 0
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
  need_root "chown" || return 0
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
  need_root "judging another user's entry" || return 0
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

case_trust_group() {
  need_root "an account of the case's own" || return 0
  local uid=12349 name=kelmora-hg
  make_case_root group
  # Removed with the case's folder when the case ends (cleanup_extra).
  made_account=$name
  getent group "$name" >/dev/null || groupadd -g "$uid" "$name"
  getent passwd "$name" >/dev/null || useradd -M -N -u "$uid" -g "$name" -s /usr/sbin/nologin "$name"
  local folder="$case_root/opt/kelg" home="$case_root/home"
  case_folder "$folder" se.dat image.dat
  chown -R "root:$name" "$folder"
  find "$folder" -type d -exec chmod 2775 {} +
  find "$folder" -type f -exec chmod g+w {} +
  mkdir "$home"
  chown "$uid:$uid" "$home"
  note "$folder (root:$name, 2775, files g+w); the program runs as $name, the group's only account"
  start_as trust-group "$folder" "$uid" "$home"
  visit trust-group normal round 30
  expect_nothing_missing
  expect_no_line
  no_window_left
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

# ---- 22. Another user's archive met before the program's own ----------------------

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
  need_root "chown" || return 0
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
