#!/usr/bin/env bash
# Held keys: a held Esc ends a round and nothing more, and leaves the credits and the highscore
# view without quitting; a held Enter opens the credits once. Key repeat never reaches further.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_wm
start_game
wait_state 0
key Return
wait_state 2
sleep 1
hold Escape 2
wait_state 0 10
sleep 1
kill -0 "$GAME_PID" 2>/dev/null || fail "a held Esc quit the game"
[ "$(last_state_line | cut -d' ' -f3)" = 0 ] || fail "after a held Esc: $(last_state_line)"
expect_menu menu_after_held_esc 1

key Down Down
sleep 0.2
hold Return 2
wait_state 4
sleep 0.5
[ "$(last_state_line | cut -d' ' -f3)" = 4 ] || fail "a held Enter went on from the credits: $(last_state_line)"
hold Escape 2
wait_state 0
sleep 1
key Up
sleep 0.2
hold Return 1.5
wait_state 1
hold Escape 2
wait_state 0
sleep 1
kill -0 "$GAME_PID" 2>/dev/null || fail "a held Esc quit the game"
[ "$(last_state_line | cut -d' ' -f3)" = 0 ] || fail "after a held Esc: $(last_state_line)"
expect_menu menu_after_views 2
key Escape
wait_exit 15 || fail "exit status $?"
echo "held_keys: ok"
