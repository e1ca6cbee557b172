#!/usr/bin/env bash
# The Windows game under wine in a real window (Xvfb with openbox, keys from xdotool, its trace on
# stderr, as tests/e2e): the menu shows, a round is played and ended, its recording verifies with
# the Linux game, and Esc in the menu quits.
# Usage: round.sh GAME_FOLDER BUILD   (WINEPREFIX and WINEDEBUG set by run.sh)
set -euo pipefail
game="$1"
build="$2"
wrapper="$(mktemp -d /tmp/wynball-wine-XXXXXX)"
printf '#!/bin/sh\nexec wine "%s/wynball.exe" "$@"\n' "$game" >"$wrapper/wynball"
chmod +x "$wrapper/wynball"
# The native build folder: its Linux game verifies, its window tool reads the screenshots.
source "$(dirname "$0")/../e2e/lib.bash" "$wrapper/wynball" "$build/release"
trap 'cleanup; rm -rf "$wrapper"' EXIT
appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/wynball-vezozozi"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
start_xvfb
start_wm
start_game
wait_state 0 60
expect_menu menu 1
key Return
wait_state 2 20
hold Left 1.5
end_round
# The recording: in the player's folder (%APPDATA%), or beside the table in the working folder.
last=""
for dir in "$appdata" "$DATA"; do
  [ -f "$dir/replays/last.wvr" ] && last="$dir/replays/last.wvr" && break
done
[ -n "$last" ] || fail "no replays/last.wvr"
line="$("$BUILD/wynball" --verify "$last" 2>&1)" || fail "the Linux game: $line"
[ "$line" = "$(verify_line)" ] || fail "the Linux game says '$line', not '$(verify_line)'"
key Escape
wait_exit 30 || fail "exit status $?"
echo "windows round: ok ($line)"
