#!/usr/bin/env bash
# Without any display the game says so clearly on stderr and exits with status 1.
set -uo pipefail
BIN="$1"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER timeout 20 "$BIN" >"$WORK/out" 2>"$WORK/err"
status=$?
[ "$status" = 1 ] || { echo "FAIL: exit status $status"; cat "$WORK/err"; exit 1; }
grep -q "kein Bildschirm erreichbar" "$WORK/err" || { echo "FAIL: no clear message"; cat "$WORK/err"; exit 1; }
# The command line needs no display at all.
code="$("$BIN" --score-code ABCDEFGHIJKLMNOP 1234)" || { echo "FAIL: --score-code"; exit 1; }
[ ${#code} = 16 ] || { echo "FAIL: code '$code'"; exit 1; }
"$BIN" --check-code ABCDEFGHIJKLMNOP 1234 "$code" | grep -qx valid || { echo "FAIL: --check-code"; exit 1; }
"$BIN" --score-code ONLYNAME >/dev/null 2>&1
[ $? = 2 ] || { echo "FAIL: malformed call"; exit 1; }
echo "no_display: ok"
