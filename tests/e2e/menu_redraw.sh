#!/usr/bin/env bash
# The menu looks exactly as before after the display was opened again (the web-page trip), after
# a restore by the player and after a change between full screen and a window: same font, same
# places, pixel for pixel in the real window.
source "$(dirname "$0")/lib.bash" "$@"
fake_browser
start_xvfb
start_wm
start_game
wait_state 0
key Down Down Down
sleep 0.5
expect_menu before 4
"$BUILD/wynball_window" "$WORK/before.xwd" --picture "$WORK/before.rgb" >/dev/null
[ "$(field menu)" = 1000 ] || fail "the first menu differs from the game's own: $SHOT"

# same NAME: the window's picture now is the first one, byte for byte.
same() {
  shot "$1" --menu 4 --picture "$WORK/$1.rgb"
  cmp -s "$WORK/before.rgb" "$WORK/$1.rgb" || fail "$1: the menu differs from before: $SHOT"
}

key Return
wait_state 3
wait_window_state Iconic
restore
wait_state 0
sleep 0.5
same after_page

minimize
sleep 0.3
restore
sleep 0.5
same after_restore

key alt+Return
wait_window_size 640x480
sleep 0.5
same in_a_window
key alt+Return
sleep 1
same full_screen_again

key Escape
wait_exit 15 || fail "exit status $?"
echo "menu_redraw: ok"
