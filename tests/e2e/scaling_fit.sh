#!/usr/bin/env bash
# The picture's scaling on a 1024 x 768 screen in full screen (the desktop's own mode). Whole
# steps would show it once, in 480 of the 768 rows: by default it is fitted to the screen in 4:3,
# filling 1024 x 768 as the game's own composition draws it, with edges blended over at most one
# pixel. F9 in the menu switches to whole steps (sharp, scale 1 in a black frame) and back; the
# choice is kept. A round and a resized window follow the scaling.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb 1024x768
start_wm
start_game
wait_state 0
grep -q "^wynball: settings fullscreen scaling auto shown fit " "$WORK/err" || fail "not fitted by default"
sleep 0.3
shot fitted --menu 1
[ "$(field frame 4)" = "0 0 1024 768" ] || fail "fitted: the picture does not fill the screen: $SHOT"
[ "$(field picture 4)" = "0 0 1024 768" ] || fail "fitted: a black frame is left: $SHOT"
[ "$(field menu)" -ge 990 ] || fail "fitted: not the menu as the game composes it: $SHOT"
# Pixels equal to their nearest pixel of the menu: 935 per mille enlarged and filtered once;
# filtered straight from 640 x 480 it would be 887.
[ "$(field sharp)" -ge 910 ] || fail "fitted: too many blended pixels: $SHOT"
[ -e "$CONFIG/wynball-vezozozi/settings.conf" ] && fail "a settings file was written though nothing changed"

key F9
key Down Up  # the description line shows the first entry's text again, not the setting
sleep 0.5
shot whole --menu 1 --whole 1
[ "$(field menu)" -ge 950 ] || fail "whole steps: not the menu: $SHOT"
[ "$(field frame 4)" = "192 144 640 480" ] || fail "whole steps: not scale 1 in the middle: $SHOT"
[ "$(field picture 4)" = "192 144 640 480" ] || fail "whole steps: the picture is not at scale 1: $SHOT"
grep -qx 'scaling=whole' "$CONFIG/wynball-vezozozi/settings.conf" || fail "whole steps were not kept"

key F9 Down Up
sleep 0.5
shot fitted_again --menu 1 --fit 1
[ "$(field picture 4)" = "0 0 1024 768" ] || fail "fitted again: a black frame is left: $SHOT"
grep -qx 'scaling=fit' "$CONFIG/wynball-vezozozi/settings.conf" || fail "the fitted scaling was not kept"

key Return
wait_state 2
sleep 1
shot round --fit 1
[ "$(field picture 4)" = "0 0 1024 768" ] || fail "a round does not fill the screen: $SHOT"
mark
end_round

key alt+Return
wait_window_size 640x480
xdotool windowsize "$WINDOW" 900 700
wait_window_size 900x700
sleep 0.5
shot window --menu 1 --fit 1
[ "$(field frame 4)" = "0 12 900 675" ] || fail "a tall window: not fitted across its width: $SHOT"
[ "$(field outside)" = 0 ] || fail "a tall window: picture outside its frame: $SHOT"
[ "$(field menu)" -ge 990 ] || fail "a tall window: not the fitted menu: $SHOT"

key F9 Down Up
sleep 0.5
shot whole_again --menu 1 --whole 1
[ "$(field frame 4)" = "130 110 640 480" ] || fail "whole steps again: $SHOT"
[ "$(field menu)" -ge 950 ] || fail "whole steps again: not the menu: $SHOT"
key Escape
wait_exit 15 || fail "exit status $?"
echo "scaling_fit: ok"
