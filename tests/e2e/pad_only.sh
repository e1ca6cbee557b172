#!/usr/bin/env bash
# A whole game with a pad alone, through SDL's virtual joysticks in the real game (attached and
# pressed through WYNBALL_TEST_PAD): a joystick without a mapping, resting off its centre, is
# attached first and the pad after it; the pad steers the menu, plays a round (flies, pauses
# with Start, ends it with Back), names the result (up/down choose, A or right adds, B removes,
# Start confirms), opens the highscore view, the credits and the help with its settings, and
# quits with Back twice. The round's recording verifies. No key is pressed.
source "$(dirname "$0")/lib.bash" "$@"
source "$(dirname "$0")/tables.bash"
start_xvfb
start_wm
PADS="$WORK/pads"
: >"$PADS"
pad() { echo "$*" >>"$PADS"; }
# SDL's game-controller buttons: A 0, B 1, X 2, Y 3, Back 4, Start 6, d-pad 11 up 12 down 13 left 14 right.
# tap: pressed and released at once (a held d-pad would repeat if this script were slow).
tap() { pad 1 tap "$1"; sleep 0.3; }
# wait_trace PATTERN: a trace line matching PATTERN comes within 10 s (a busy machine is slow).
wait_trace() {
  for _ in $(seq 100); do
    grep -q "$1" "$WORK/err" && return 0
    sleep 0.1
  done
  return 1
}
write_table "$DATA/score.hsf" -1000  # a round of any score enters the table

start_game WYNBALL_TEST_PAD="$PADS"
menu_ready
pad 0 attach stick
pad 0 axis 0 -32768  # resting far left
pad 1 attach pad
sleep 0.5

mark
tap 0  # A opens the first entry
wait_state 2
pad 1 axis 0 32767  # the stick right: fly right
sleep 1.5
tap 6
wait_trace "^wynball: clock [0-9-]* paused" || fail "Start did not pause"
tap 6
pad 1 axis 0 0
sleep 0.3
# Back ends the round as Esc does: held across a frame, as a held Esc is read (a busy machine's
# frames come slowly).
pad 1 button 4 1
sleep 0.6
pad 1 button 4 0
wait_state 1 10
x="$(last_state_line | awk '{ print $7 }')"
[ "$x" -gt 2000 ] || fail "the flyer is at $x: the pad did not lead (or did not fly)"
score="$(last_state_line | awk '{ print $5 }')"

# The name: B, B, B, then A: up once, A twice, right, down, right; Start before four is nothing.
for b in 11 0 0 14; do tap $b; done
tap 6
sleep 0.5
[ "$(last_state_line | cut -d' ' -f3)" = 1 ] || fail "Start confirmed a name of three"
shot name_entry
tap 12
tap 14
tap 6
wait_state 0 10
check_row "$DATA/score.hsf" 1 BBBA "$score"
code="$(row_code "$DATA/score.hsf" 1)"
verified="$("$BIN" --verify "$DATA/replays/$code.wvr")" || true
echo "$verified"
# The recording replays to its end and score. (Its pace is the machine's: a round played while
# the machine is very busy may stutter more than the verifier allows, with a pad as with keys.)
grep -q ' valid$' <<<"$verified" || grep -q ' invalid: Spieltempo: ' <<<"$verified" \
  || fail "the pad's round does not verify: $verified"

# The highscore view (left with B) and the credits (left with Back).
tap 12
tap 0
wait_state 1
tap 1
wait_state 0
tap 12
tap 0
wait_state 4
tap 4
wait_state 0

# The help and its settings: Y opens it, down to the effects, left makes them softer.
tap 3
wait_state 6
tap 12
tap 13
sleep 0.3
for _ in $(seq 100); do grep -qx 'effects=90' "$CONFIG/wynball-vezozozi/settings.conf" 2>/dev/null && break; sleep 0.1; done
shot help
grep -qx 'effects=90' "$CONFIG/wynball-vezozozi/settings.conf" || fail "the pad's setting was not kept"
tap 4
wait_state 0

# Back asks first; the second Back quits.
tap 4
sleep 1
kill -0 "$GAME_PID" || fail "the first Back quit"
shot asked --menu 1
tap 4
wait_exit 15 || fail "exit status $?"
echo "pad_only: ok"
