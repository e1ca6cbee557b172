#!/usr/bin/env bash
# The game stopped for a second and a half in the middle of a round (SIGSTOP, as when the machine
# swaps or another program takes it): the frame timer starts its measurement over when frames
# come again, so the second after the stall runs at the rate the frames really come at. Measured
# across the stall, the rate would be well under half of it and the game would lurch ahead (each
# frame advancing twice its time and more). The round's recording says the same: it verifies,
# and its game time never runs more than a moment ahead of the clock.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_wm
start_game
wait_state 0
key Return
wait_state 2
hold Right 1.5
hold Up 1.2
mark
before="$(sed -n 's/^wynball: fps //p' "$WORK/err" | tail -n1)"
[ -n "$before" ] && [ "$before" -gt 0 ] || fail "no frame rate measured before the stall"
kill -STOP "$GAME_PID"
sleep 1.5
kill -CONT "$GAME_PID"
hold Left 1.5
hold Down 1.5
after="$(tail -n +"$((MARK + 1))" "$WORK/err" | sed -n 's/^wynball: fps //p' | head -n1)"
# No new value: the rate after the stall is the one before.
[ -z "$after" ] || [ $((after * 10)) -ge $((before * 7)) ] ||
  fail "the first rate after the stall is $after frames a second, before it $before"
end_round
key Escape
wait_exit 15 || fail "exit status $?"
last="$(find "$DATA" -name last.wvr | head -n1)"
[ -n "$last" ] || fail "no replays/last.wvr in $DATA"
line="$(env -u DISPLAY "$BIN" --verify "$last")" || fail "--verify: status $? ($line)"
[ "$line" = "$(verify_line)" ] || fail "--verify said: $line (expected: $(verify_line))"
figures="$("$BUILD/wynball_pace" "$last" | tail -n1)"
ahead="$(cut -f7 <<<"$figures")"
awk -v a="$ahead" 'BEGIN { exit !(a < 1.0) }' || fail "the game ran $ahead s ahead of the clock: $figures"
echo "stall: ok (frame rate before the stall $before, after it ${after:-the same}; $ahead s ahead at most)"
