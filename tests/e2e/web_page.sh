#!/usr/bin/env bash
# The web-page entry: the page goes to the desktop's browser, the game waits minimised in state 3
# until the player restores its window, and then shows the menu, drawn. Without a window manager
# the window cannot be minimised, and the game comes back to the drawn menu by itself.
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
echo "web_page: ok"
