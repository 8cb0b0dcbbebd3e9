# shellcheck shell=bash
# The hostile cases about where and how the program starts: by its full path
# from elsewhere, with its descriptors closed, through the dynamic loader,
# from two sessions of one user, and with its X server taken away once it
# runs. Sourced by tests/e2e/hostile.sh, whose helpers they use; its runner
# takes the numbered lines below for its cases, in the order of their numbers.
#
# 8. elsewhere: the program started by its full path from / (it plays a
#    round with its own archives, no "missing" line), then from a folder
#    holding another title picture and 設定.ini (its own title shows).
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
# 18. display_lost: the program's X server ends under it (a logout, a display
#    server restart) once the title shows, three times with no input method
#    and three times with IBus (Anthy in hiragana mode, its XIM server on)
#    connected: status 1 and one stderr line that says the display is lost,
#    each time. Each run has an X server of its own.
# shellcheck disable=SC2154,SC2034 # work, stage, log and the other settings come from hostile.sh, whose helpers read started_ms

# ---- 8, 10. Where the program starts from and with what ----------------------------

case_elsewhere() {
  local folder="$work/elsewhere/game" other="$work/elsewhere/other"
  case_folder "$folder" se.dat image.dat
  start_with elsewhere / "$folder/kelmora"
  visit elsewhere normal round 30
  expect_nothing_missing
  no_window_left

  # A folder of someone else's files: the explanation's picture as the title.
  mkdir -p "$other/image"
  cp "$stage/image/setumei.png" "$other/image/kelmora.png"
  cp "$stage/設定.ini" "$other/"
  start_with elsewhere-other "$other" "$folder/kelmora"
  visit elsewhere-other normal title 30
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
        stop_display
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
