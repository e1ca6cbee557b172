#!/usr/bin/env bash
# Under a window manager: minimising and restoring the window shows the picture again at once,
# in the menu (where no frames run) and during a round, which goes on where it was.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_wm
start_game
wait_state 0
sleep 0.3
expect_menu menu 1
minimize
sleep 0.5
restore
sleep 0.5
expect_menu menu_restored 1
grep -q "^wynball: state 3 " "$WORK/err" && fail "a minimise by the player is no web-page trip"

key Return
wait_state 2
sleep 1.5
minimize
sleep 1
[ "$(last_state_line | cut -d' ' -f3)" = 2 ] || fail "the round did not wait while minimised: $(last_state_line)"
restore
sleep 0.3
shot round_restored
[ "$(field lit)" -ge 990 ] || fail "the round is not shown after the restore: $SHOT"
[ "$(field picture 4)" = "$(field frame 4)" ] || fail "the round does not fill its frame: $SHOT"
shot round_restored --menu 1
[ "$(field menu)" -lt 500 ] || fail "the menu shows instead of the round: $SHOT"
mark
hold Escape 0.4
wait_state 0 10
sleep 0.3
expect_menu menu_after_round 1
key Escape
wait_exit 15 || fail "exit status $?"
echo "minimize: ok"
