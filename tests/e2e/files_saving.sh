#!/usr/bin/env bash
# Highscore files saved by an ordinary user's game (root ignores file permissions): a result is
# on disk the moment it enters the table and every way of ending the name entry (signals, the
# close button, a lost display) leaves a row the game could have made; a symlinked table stays a symlink with its permissions; a folder
# the player cannot write still gets its table rewritten in place; two games saving in one
# folder never leave a partial table.
source "$(dirname "$0")/lib.bash" "$@"
source "$(dirname "$0")/tables.bash"
start_xvfb
start_wm
as_unprivileged

fresh_table() {
  rm -f "$DATA"/score.hsf*
  write_table "$DATA/score.hsf" -5
  chown nobody:nogroup "$DATA/score.hsf"
}

# Ending the game during name entry with "AB" typed: the row is finished as Enter would finish
# it; a SIGKILL keeps the row saved when the result entered the table.
for way in HUP close TERM KILL; do
  fresh_table
  start_game
  menu_ready
  play_to_name_entry
  check_row "$DATA/score.hsf" 1 LEER 0  # on disk at once
  key A B
  sleep 0.3
  if [ "$way" = close ]; then wmctrl -i -c "$WINDOW"; else kill -s "$way" "$GAME_PID"; fi
  status=0
  wait_exit 15 || status=$?
  if [ "$way" = KILL ]; then
    check_row "$DATA/score.hsf" 1 LEER 0
  else
    [ "$status" = 0 ] || fail "$way: exit status $status"
    check_row "$DATA/score.hsf" 1 "AB  " 0
  fi
  [ "$(row_score "$DATA/score.hsf" 2)" = -5 ] || fail "$way: row 2"
  [ -z "$(temp_files)" ] || fail "$way: temporary files left: $(temp_files)"
  MARK=0
done

# A symlinked table: the link stays, its target gets the result and keeps its mode.
rm -f "$DATA"/score.hsf*
mkdir -p "$DATA/store"
write_table "$DATA/store/real.hsf" -5
chown -R nobody:nogroup "$DATA/store"
chmod 640 "$DATA/store/real.hsf"
ln -s store/real.hsf "$DATA/score.hsf"
start_game
menu_ready
play_to_name_entry
key W X Y Z Return
menu_ready
key Escape
wait_exit 15 || fail "symlink: exit status $?"
[ -L "$DATA/score.hsf" ] && [ "$(readlink "$DATA/score.hsf")" = store/real.hsf ] || fail "the symlink was replaced"
[ "$(stat -c '%a %U' "$DATA/store/real.hsf")" = "640 nobody" ] || fail "target mode $(stat -c '%a %U' "$DATA/store/real.hsf")"
check_row "$DATA/store/real.hsf" 1 WXYZ 0
[ -z "$(temp_files)" ] || fail "symlink: temporary files left: $(temp_files)"
rm -rf "$DATA/store" "$DATA/score.hsf"
MARK=0

# The folder belongs to someone else, the table to the player: rewritten in place.
fresh_table
chown root:root "$DATA"
inode="$(stat -c %i "$DATA/score.hsf")"
start_game
menu_ready
play_to_name_entry
key H A N S Return
menu_ready
key Escape
wait_exit 15 || fail "closed folder: exit status $?"
check_row "$DATA/score.hsf" 1 HANS 0
[ "$(stat -c %i "$DATA/score.hsf")" = "$inode" ] || fail "closed folder: not rewritten in place"
grep -q 'kann nicht' "$WORK/err" && fail "closed folder: a failure was reported"
chown nobody:nogroup "$DATA"
MARK=0

# Two games in one folder, ended at the same moment (and, every other time, one of them killed
# right after): the table is always whole.
fresh_table
for round in 1 2 3 4 5; do
  pids=()
  for n in 1 2; do
    (cd "$DATA" && exec env WYNBALL_TRACE=1 WYNBALL_NO_DIALOGS=1 SDL_AUDIODRIVER=dummy "${RUN_AS[@]}" "$BIN" \
      >/dev/null 2>"$WORK/err.$n") &
    pids+=($!)
  done
  # A window draws its first frame when it has the keyboard: activate each in turn (looked up
  # again each time, as the display may replace its first window while it opens).
  for n in 1 2; do
    for _ in $(seq 300); do
      grep -qs '^wynball: state 0 ' "$WORK/err.$n" && break
      win="$(xdotool search --all --pid "${pids[$((n - 1))]}" --name '^Wynball-Vezozozi$' 2>/dev/null | tail -n1)" || true
      [ -n "$win" ] && { timeout 2 xdotool windowactivate "$win" >/dev/null 2>&1 || true; }
      sleep 0.1
    done
    grep -q "^wynball: state 0 " "$WORK/err.$n" || fail "instance $n did not start: $(cat "$WORK/err.$n")"
  done
  kill -s TERM "${pids[@]}"
  [ $((round % 2)) = 0 ] && kill -s KILL "${pids[1]}" 2>/dev/null
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  [ "$(stat -c %s "$DATA/score.hsf")" = 5280 ] || fail "two games, round $round: $(stat -c %s "$DATA/score.hsf") bytes"
  [ "$(row_score "$DATA/score.hsf" 10)" = -5 ] || fail "two games, round $round: the table changed"
done

# The display goes away during name entry (last: it ends this test's X server): the game ends,
# and the result that entered the table is on disk.
fresh_table
start_game
menu_ready
play_to_name_entry
key A B
sleep 0.3
kill "$XVFB_PID"
XVFB_PID=""
wait_exit 15 || true
check_row "$DATA/score.hsf" 1 LEER 0
echo "files_saving: ok"
