#!/usr/bin/env bash
# A round in a real window: Enter starts it, held arrow keys move the flyer over the field,
# a held Esc ends it, and a round with score 0 returns to the menu.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_game
wait_state 0
key Return
wait_state 2
sleep 1.3  # the frame rate is measured over the round's first second; until then nobody moves
xwd -root -silent >"$WORK/before.xwd" 2>/dev/null || true
hold Right 1.2
hold Up 0.6
xwd -root -silent >"$WORK/after.xwd" 2>/dev/null || true
mark
hold Escape 0.4
wait_state 0 10
line="$(last_state_line)"
read -r _ _ _ _ score _ x y <<<"$line"
[ "$score" = 0 ] || fail "score $score"
[ "$x" -gt 2100 ] || fail "the flyer did not move right: $line"
[ "$y" -gt 50 ] || fail "the flyer did not climb: $line"
if [ -s "$WORK/before.xwd" ]; then
  cmp -s "$WORK/before.xwd" "$WORK/after.xwd" && fail "the screen did not change"
fi
key Escape
wait_exit 15 || fail "exit status $?"
echo "round: ok ($line)"
