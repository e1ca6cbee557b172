#!/usr/bin/env bash
# Alt+Enter (or F11) switches between full screen and a window that the player can resize; the
# picture takes the largest whole scale that fits, centred, where that fills most of the window,
# and is fitted in 4:3 where it would leave more than a quarter of the height black; also in the
# menu where no frames run.
# Alt+Enter belongs to the window: in a round it is no broom change.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb 1920x1200
start_wm
start_game
wait_state 0
sleep 0.3
expect_menu fullscreen 1
[ "$(field frame 4)" = "320 120 1280 960" ] || fail "full screen: not twice the size, centred: $SHOT"
key alt+Return
wait_window_size 640x480
sleep 0.5
expect_menu window 1
xdotool windowmove "$WINDOW" 0 0
for size in 1000x700:"33 0 933 700" 1400x1000:"60 20 1280 960" 700x500:"30 10 640 480"; do
  xdotool windowsize "$WINDOW" "${size%%x*}" "$(cut -dx -f2 <<<"${size%%:*}")"
  wait_window_size "${size%%:*}"
  sleep 0.5
  expect_menu "window_${size%%:*}" 1
  [ "$(field frame 4)" = "${size#*:}" ] || fail "window ${size%%:*}: the picture is not at ${size#*:}: $SHOT"
done
xdotool windowsize "$WINDOW" 300 200
sleep 0.5
[ "$(window_size)" = 640x480 ] || fail "the window became smaller than the picture: $(window_size)"
key F11
wait_window_size 1920x1200
sleep 0.5
expect_menu fullscreen_again 1

key Return
wait_state 2
sleep 1.5
xdotool keydown alt+Return
sleep 0.6
xdotool keyup alt+Return
sleep 1
xdotool keydown alt+Return
sleep 0.6
xdotool keyup alt+Return
sleep 0.5
key F11
wait_window_size 640x480
key F11
wait_window_size 1920x1200
sleep 0.3
[ "$(last_state_line | cut -d' ' -f3)" = 2 ] || fail "Alt+Enter or F11 left the round: $(last_state_line)"
grep "^wynball: broom " "$WORK/err" && fail "Enter changed the broom"
hold x 0.2
sleep 0.3
grep -q "^wynball: broom 0" "$WORK/err" || fail "X did not change the broom"
mark
hold Escape 0.4
wait_state 0 10
key Escape
wait_exit 15 || fail "exit status $?"
echo "window_mode: ok"
