#!/usr/bin/env bash
# Highscore files the player's run must not replace, as an ordinary user (root ignores file
# permissions): an unreadable table stays byte for byte through every way of ending the game
# and is reported once; a read-only table (and one made unreadable while the game runs) is not
# replaced by a result, and the failed save is reported; FIFOs under the table's and the
# music's names never hold up start-up.
source "$(dirname "$0")/lib.bash" "$@"
source "$(dirname "$0")/tables.bash"
start_xvfb
start_wm
as_unprivileged

# An unreadable table: quit, close button, SIGTERM, SIGINT and SIGHUP in the menu, SIGTERM in a
# round.
for way in quit close TERM INT HUP round-TERM; do
  rm -f "$DATA/score.hsf"
  head -c 5280 /dev/urandom >"$DATA/score.hsf"
  chown nobody:nogroup "$DATA/score.hsf"
  chmod 000 "$DATA/score.hsf"
  before="$(md5sum <"$DATA/score.hsf")"
  start_game
  menu_ready
  case "$way" in
    quit) key Escape ;;
    close) wmctrl -i -c "$WINDOW" ;;
    round-TERM) key Return; wait_state 2; sleep 0.5; kill -s TERM "$GAME_PID" ;;
    *) kill -s "$way" "$GAME_PID" ;;
  esac
  wait_exit 15 || fail "$way: exit status $?"
  [ "$(stat -c %a "$DATA/score.hsf")" = 0 ] || fail "$way: the mode changed"
  [ "$(md5sum <"$DATA/score.hsf")" = "$before" ] || fail "$way: the unreadable table was changed"
  [ "$(messages | grep -c 'score.hsf" kann nicht gelesen werden (Zugriff verweigert)')" = 1 ] ||
    fail "$way: not reported exactly once"
  [ -z "$(ls "$DATA" | grep -v -x -e score.hsf -e wt.mid)" ] || fail "$way: files left: $(ls "$DATA")"
  MARK=0
done

# A read-only table, and one made unreadable after start-up: a new result is not saved over it,
# and the player is told once.
for mode in 444 000; do
  rm -f "$DATA/score.hsf"
  write_table "$DATA/score.hsf" -5
  chown nobody:nogroup "$DATA/score.hsf"
  [ "$mode" = 444 ] && chmod 444 "$DATA/score.hsf"
  before="$(md5sum <"$DATA/score.hsf") $(stat -c %i "$DATA/score.hsf")"
  start_game
  menu_ready
  chmod "$mode" "$DATA/score.hsf"
  play_to_name_entry
  key A B C D Return
  menu_ready
  key Escape
  wait_exit 15 || fail "mode $mode: exit status $?"
  [ "$(md5sum <"$DATA/score.hsf") $(stat -c %i "$DATA/score.hsf")" = "$before" ] ||
    fail "mode $mode: the table was replaced"
  [ "$(messages | grep -c 'Die Highscore-Tabelle kann nicht in "score.hsf" geschrieben werden (Zugriff verweigert)')" = 1 ] ||
    fail "mode $mode: the failed save was not reported exactly once"
  [ -z "$(temp_files)" ] || fail "mode $mode: temporary files left: $(temp_files)"
  MARK=0
done

# FIFOs under both names: start-up goes on at once, both are reported and left as they are.
rm -f "$DATA/score.hsf" "$DATA/wt.mid"
mkfifo "$DATA/score.hsf" "$DATA/wt.mid"
chown nobody:nogroup "$DATA/score.hsf" "$DATA/wt.mid"
start_game
menu_ready 10
messages | grep -q 'Highscore-Datei "score.hsf" ist eine benannte Pipe (FIFO)' || fail "FIFO table not reported"
messages | grep -q 'wt.mid" ist eine benannte Pipe (FIFO)' || fail "FIFO music not reported"
key Escape
wait_exit 15 || fail "FIFO: exit status $?"
[ -p "$DATA/score.hsf" ] && [ -p "$DATA/wt.mid" ] || fail "a FIFO was replaced"
echo "files_protected: ok"
