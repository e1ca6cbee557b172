#!/usr/bin/env bash
# The player's settings survive a restart: window or full screen, the window's place and size,
# the scaling and both volumes, kept in the config folder. Without a file the game starts as it
# always did and writes none while nothing changes; a damaged file is reported once, in German,
# kept beside as settings.conf.damaged and replaced by the defaults.
source "$(dirname "$0")/lib.bash" "$@"
FILE="$CONFIG/wynball-vezozozi/settings.conf"
start_xvfb 1280x1024
start_wm
settings_line() { grep "^wynball: settings " "$WORK/err" | tail -n1 | cut -d' ' -f3-; }
client_at() { xwininfo -id "$WINDOW" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x " " y }'; }

MARK=0
start_game
wait_state 0
[ "$(settings_line)" = "fullscreen scaling auto shown whole music 100 effects 100" ] || fail "not the defaults: $(settings_line)"
[ "$(window_size)" = 1280x1024 ] || fail "not full screen without a file: $(window_size)"
key Escape
wait_exit 15 || fail "exit status $?"
[ -e "$FILE" ] && fail "a settings file was written though nothing changed"

MARK=0
start_game
wait_state 0
key alt+Return
wait_window_size 640x480
xdotool windowsize "$WINDOW" 900 700
wait_window_size 900x700
xdotool windowmove "$WINDOW" 100 80
sleep 0.5
at="$(client_at)"
# The window of 900 x 700 is fitted automatically: F9 makes it whole steps, F9 again fitted.
key F9 F9 F5 F5 F5 F7 F7
sleep 0.3
key Escape
wait_exit 15 || fail "exit status $?"
cat "$FILE"
grep -qx 'fullscreen=no' "$FILE" || fail "the window was not kept"
grep -qx "window=$at 900 700" "$FILE" || fail "the window's place $at and size were not kept"
grep -qx 'scaling=fit' "$FILE" || fail "the scaling was not kept"
grep -qx 'music=70' "$FILE" || fail "the music volume was not kept"
grep -qx 'effects=80' "$FILE" || fail "the effects volume was not kept"
[ "$(stat -c %a "$(dirname "$FILE")")" = 700 ] || fail "the settings folder is not the player's alone"
ls -A "$(dirname "$FILE")" | grep -v '^settings.conf$' && fail "a temporary file was left"

MARK=0
start_game
wait_state 0
[ "$(settings_line)" = "window scaling fit shown fit music 70 effects 80" ] || fail "not restored: $(settings_line)"
wait_window_size 900x700
[ "$(client_at)" = "$at" ] || fail "the window is at $(client_at), not at $at"
sleep 0.5
shot restored --menu 1 --fit 1
[ "$(field frame 4)" = "0 12 900 675" ] || fail "the restored window does not fit the picture: $SHOT"
[ "$(field menu)" -ge 990 ] || fail "the restored window does not show the fitted menu: $SHOT"
# Back to full screen, then the game is ended from outside: the mode and the window's place stay.
key alt+Return
wait_window_size 1280x1024
sleep 0.3
kill -TERM "$GAME_PID"
wait_exit 15 || fail "exit status $?"
grep -qx 'fullscreen=yes' "$FILE" || fail "full screen was not kept"
grep -qx "window=$at 900 700" "$FILE" || fail "the window's place was lost in full screen"

# A damaged file: reported once, kept beside, the defaults apply and replace it.
printf 'music=laut\n\x01\x02' >"$FILE"
damaged="$(md5sum <"$FILE")"
MARK=0
start_game
wait_state 0
# The message is wrapped for a narrow screen, its path on a line of its own (cut after a slash
# where it is longer than a line): its lines are joined again, and the path without the breaks.
said="$(messages | grep "^wynball: Die Einstellungen in" | sed 's|/ |/|g')"
[ "$said" = "wynball: Die Einstellungen in '$FILE' sind beschädigt (Zeile 1: 'music' ist eine Zahl von 0 bis 100). Es gelten die Vorgaben; die alte Datei liegt als '$FILE.damaged' daneben." ] \
  || fail "the damaged file was not reported: $said"
[ "$(md5sum <"$FILE.damaged")" = "$damaged" ] || fail "the damaged file was not kept"
[ "$(settings_line)" = "fullscreen scaling auto shown whole music 100 effects 100" ] || fail "not the defaults: $(settings_line)"
[ "$(window_size)" = 1280x1024 ] || fail "not full screen: $(window_size)"
key Escape
wait_exit 15 || fail "exit status $?"
grep -qx 'music=100' "$FILE" || fail "the damaged file was not replaced"
MARK=0
start_game
wait_state 0
grep -q "Einstellungen" "$WORK/err" && fail "reported a second time"
key Escape
wait_exit 15 || fail "exit status $?"
echo "settings_kept: ok"
