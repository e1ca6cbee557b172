#!/usr/bin/env bash
# The highscore view and the credits from the menu, and back with Esc.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_game
wait_state 0
key Down
key Return
wait_state 1
sleep 0.5
key Escape
wait_state 0
key Down
key Return
wait_state 4
sleep 2
key Escape
wait_state 0
key Escape
wait_exit 15 || fail "exit status $?"
check_default_table "$DATA/score.hsf"
echo "screens: ok"
