#!/usr/bin/env bash
# The web-page entry: the page goes to the desktop's browser, the game waits minimised in state 3
# until the player restores its window, and then shows the menu, drawn. Without a window manager
# the window cannot be minimised, and the game comes back to the drawn menu by itself. Where no
# browser can be started, the game stays in the menu, says so in its description line and puts
# the page's address on stderr.
source "$(dirname "$0")/lib.bash" "$@"
fake_browser
start_xvfb
start_wm
start_game
wait_state 0
key Down Down Down Return
wait_state 3
wait_window_state Iconic
sleep 2
[ "$(last_state_line | cut -d' ' -f3)" = 3 ] || fail "state 3 did not hold while minimised: $(last_state_line)"
grep -q "web/index.html" "$WORK/opened" 2>/dev/null || fail "the page was not handed to the browser"
restore
wait_state 0
sleep 0.5
expect_menu menu_after_page 4
key Escape
wait_exit 15 || fail "exit status $?"

stop_wm
rm -f "$WORK/opened"
MARK=0
start_game
wait_state 0
key Down Down Down Return
wait_state 3
wait_state 0 10
sleep 0.5
expect_menu menu_without_wm 4
grep -q "web/index.html" "$WORK/opened" 2>/dev/null || fail "no window manager: the page was not handed on"
key Escape
wait_exit 15 || fail "exit status $?"

# No opener anywhere in PATH: the menu stays, shown, with the notice in place of the description.
start_wm
mkdir -p "$WORK/nobin"
rm -f "$WORK/opened"
MARK=0
start_game PATH="$WORK/nobin"
wait_state 0
key Down Down Down
sleep 0.5
expect_menu menu_entry_4 4
key Return
sleep 2.5
grep -q "^wynball: state 3 " "$WORK/err" && fail "no browser: the game left the menu"
[ "$(window_state)" = Normal ] || fail "no browser: the window is $(window_state)"
[ -e "$WORK/opened" ] && fail "no browser: something was opened"
shot no_browser --menu 4
[ "$(field lit)" -ge 990 ] || fail "no browser: the menu is not shown: $SHOT"
[ "$(field menu)" -lt 1000 ] && [ "$(field menu)" -ge 950 ] || fail "no browser: no notice in the description line: $SHOT"
grep -q "^wynball: Kein Browser" "$WORK/err" || fail "no browser: not reported on stderr"
grep -qE "^ +file:///.*/web/index.html$" "$WORK/err" || fail "no browser: the address is not on a line of its own"
key Up Down
sleep 0.5
expect_menu menu_after_notice 4
[ "$(field menu)" = 1000 ] || fail "the next key does not bring the description back: $SHOT"
key Escape
wait_exit 15 || fail "exit status $?"
echo "web_page: ok"
