#!/usr/bin/env bash
# A message box on a 640 x 480 screen: the message is wrapped into lines that fit, and its umlauts
# show under the C locale exactly as under a UTF-8 one (the same box, pixel for pixel).
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb 640x480
start_wm
mkdir "$DATA/score.hsf"  # a table that is a folder: reported at start-up, umlauts and all
cp "$BUILD/wt.mid" "$DATA/wt.mid"

# box LOCALE: starts the game under that locale, dumps its message box, closes it and the game.
box() {
  : >"$WORK/err"
  (cd "$DATA" && exec env LANG="$1" LC_ALL="$1" WYNBALL_TRACE=1 SDL_AUDIODRIVER=dummy "$BIN" 2>"$WORK/err") &
  GAME_PID=$!
  local win="" size=""
  for _ in $(seq 150); do
    # The box is the game's window smaller than the screen (wmctrl -lG: id desktop x y w h host title).
    read -r win size < <(wmctrl -lG | awk '$NF == "Wynball-Vezozozi" && $5 < 640 { print $1, $5 " " $6; exit }') || true
    [ -n "$win" ] && break
    kill -0 "$GAME_PID" 2>/dev/null || fail "$1: the game ended before its message box"
    sleep 0.1
  done
  [ -n "$win" ] || fail "$1: no message box"
  sleep 0.5
  xwd -id "$win" -silent >"$WORK/box-$1.xwd" || fail "$1: no dump of the box"
  "$BUILD/wynball_window" "$WORK/box-$1.xwd" --png "$WORK/box-$1.png" >/dev/null
  [ -n "${WYNBALL_E2E_SHOTS:-}" ] && mkdir -p "$WYNBALL_E2E_SHOTS" && cp "$WORK/box-$1.png" "$WYNBALL_E2E_SHOTS/"
  read -r BOX_W BOX_H <<<"$size"
  echo "$1: box $BOX_W x $BOX_H"
  # OK closes the box; the game goes on to its menu, and Esc ends it.
  xdotool windowactivate --sync "$win" 2>/dev/null || true
  key Return
  MARK=0
  wait_state 0
  find_window "state 0 "
  key Escape
  wait_exit 15 || fail "$1: exit status $?"
}

box C.UTF-8
utf8_size="$BOX_W $BOX_H"
# Wider than a box of one short line, narrower than the screen; several lines high.
[ "$BOX_W" -le 620 ] && [ "$BOX_W" -ge 300 ] || fail "the box is $BOX_W pixels wide"
[ "$BOX_H" -ge 100 ] || fail "the box is $BOX_H pixels high: not several lines"
[ "$(grep -c '^ ' "$WORK/err")" -ge 1 ] || fail "the message is not wrapped on stderr: $(cat "$WORK/err")"
awk 'length($0) > 80 { exit 1 }' "$WORK/err" || fail "a line of stderr is wider than 80 columns: $(cat "$WORK/err")"

box C
[ "$BOX_W $BOX_H" = "$utf8_size" ] || fail "under C the box is $BOX_W x $BOX_H, under C.UTF-8 $utf8_size"
cmp -s "$WORK/box-C.png" "$WORK/box-C.UTF-8.png" ||
  fail "under C the box shows other pixels than under C.UTF-8"
echo "message_box: ok"
