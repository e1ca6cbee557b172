#!/usr/bin/env bash
# What the player hears, captured with SDL's disk audio driver (44100 Hz, stereo, in the 32-bit
# float samples the game mixes in):
# menu keys make sound, a round makes music, F2 silences it, the credits open and close.
source "$(dirname "$0")/lib.bash" "$@"
AUDIO=disk
RAW="$WORK/audio.raw"
start_xvfb
start_game SDL_DISKAUDIOFILE="$RAW"

size() { stat -c %s "$RAW" 2>/dev/null || echo 0; }
# peak FROM TO: the largest sample magnitude between two byte offsets of the capture, in steps
# of 16-bit sound (32767 is full scale).
peak() {
  local from=$(( $1 / 8 * 8 )) to=$(( $2 / 8 * 8 ))
  [ "$to" -gt "$from" ] || { echo 0; return; }
  tail -c +"$((from + 1))" "$RAW" | head -c "$((to - from))" | od -An -v -tf4 -w4 |
    awk 'BEGIN { m = 0 } { v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { printf "%d\n", m * 32768 }'
}

wait_state 0
sleep 1
a=$(size); sleep 1; b=$(size)
[ "$b" -gt "$a" ] || fail "no audio is being captured"
[ "$(peak "$a" "$b")" -lt 200 ] || fail "the menu is not silent before a key"
a=$(size)
key Down
sleep 0.8
b=$(size)
[ "$(peak "$a" "$b")" -gt 1000 ] || fail "no klick for a menu key"
key Up
sleep 0.5
key Return
wait_state 2
sleep 1.5
key F4            # pause: no game events, no clock ticks; the music plays on
sleep 1
a=$(size); sleep 1.5; b=$(size)
[ "$(peak "$a" "$b")" -gt 1000 ] || fail "no music during the round"
key F2
sleep 0.7
a=$(size); sleep 1.2; b=$(size)
[ "$(peak "$a" "$b")" -lt 200 ] || fail "F2 did not silence the music"
hold Escape 0.3
wait_state 0
key Down
key Down
key Return
wait_state 4
sleep 1
key Escape
wait_state 0
key Escape
wait_exit 15 || fail "exit status $?"
echo "sound: ok"
