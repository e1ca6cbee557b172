#!/usr/bin/env bash
# A round played in a real window with everything that upsets its timing still proves itself:
# the window switched to full screen and back (Alt+Enter), minimised and restored (the frame
# timer stops and measures anew), paused, and the whole game stopped for a second and a half (a
# stall). --verify finds the recording valid.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_wm
start_game
wait_state 0
key Return
wait_state 2
sleep 1.5
hold Right 0.6
key alt+Return
sleep 1.2
key alt+Return
sleep 1
minimize
sleep 2
restore
sleep 0.8
key F4
sleep 1
key F4
hold Up 0.5
kill -STOP "$GAME_PID"
sleep 1.5
kill -CONT "$GAME_PID"
sleep 1.2
mark
end_round
key Escape
wait_exit 15 || fail "exit status $?"

last="$(find "$DATA" -name last.wvr | head -n1)"
[ -n "$last" ] || fail "no replays/last.wvr in $DATA"
status=0
line="$(env -u DISPLAY "$BIN" --verify "$last")" || status=$?
[ "$status" = 0 ] || fail "--verify: status $status ($line)"
[ "$line" = "$(verify_line)" ] || fail "--verify said: $line (expected: $(verify_line))"
echo "replay_real_time: ok ($(stat -c %s "$last") bytes)"
