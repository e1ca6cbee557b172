#!/usr/bin/env bash
# The real game in a real window: the menu shows, Down moves, Esc saves the table and quits.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_game
wait_state 0
key Down
sleep 0.3
key Escape
wait_exit 15 || fail "exit status $?"
[ -f "$DATA/score.hsf" ] || fail "no score.hsf"
check_default_table "$DATA/score.hsf"
echo "menu_quit: ok"
