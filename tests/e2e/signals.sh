#!/usr/bin/env bash
# Closing the game other than through the menu loses nothing: SIGTERM and SIGINT save the table
# before the program ends (they reach the same handler as the window's close button).
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
for sig in TERM INT; do
  start_game
  wait_state 0
  rm -f "$DATA/score.hsf"
  kill -s "$sig" "$GAME_PID"
  wait_exit 15 || fail "SIG$sig: exit status $?"
  [ -f "$DATA/score.hsf" ] || fail "SIG$sig: the table was not saved"
  check_default_table "$DATA/score.hsf"
  ! compgen -G "$DATA/score.hsf.tmp*" >/dev/null || fail "SIG$sig: a temporary file was left behind"
  MARK=0
done
echo "signals: ok"
