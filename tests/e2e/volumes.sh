#!/usr/bin/env bash
# The player's volumes are heard (captured with SDL's disk audio driver): effects and music at
# 0 % are silent, raised with the menu's keys they sound again; the volumes leave the rules
# alone, so the round played in between verifies.
source "$(dirname "$0")/lib.bash" "$@"
AUDIO=disk
RAW="$WORK/audio.raw"
mkdir -p "$CONFIG/wynball-vezozozi"
printf 'music=0\neffects=0\n' >"$CONFIG/wynball-vezozozi/settings.conf"
start_xvfb
start_game SDL_DISKAUDIOFILE="$RAW"

size() { stat -c %s "$RAW" 2>/dev/null || echo 0; }
# peak FROM TO: the largest sample magnitude between two byte offsets, 32767 being full scale.
peak() {
  local from=$(( $1 / 8 * 8 )) to=$(( $2 / 8 * 8 ))
  [ "$to" -gt "$from" ] || { echo 0; return; }
  tail -c +"$((from + 1))" "$RAW" | head -c "$((to - from))" | od -An -v -tf4 -w4 |
    awk 'BEGIN { m = 0 } { v = $1 < 0 ? -$1 : $1; if (v > m) m = v } END { printf "%d\n", m * 32768 }'
}
# listen SECONDS: the peak of what is heard in the next SECONDS.
listen() { local a b; a=$(size); sleep "$1"; b=$(size); peak "$a" "$b"; }
# paused_round_peak [F4]: starts a round, pauses it at once with F4 when asked (a round ended
# while paused leaves the next one paused), listens while only the music can sound (no events,
# no clock ticks), and ends the round.
paused_round_peak() {
  mark
  key Return
  wait_state 2
  [ -n "${1:-}" ] && key F4
  sleep 0.5
  listen 1.5
  hold Escape 0.3
  wait_state 0 10
}

wait_state 0
sleep 0.5
a=$(size)
key Down Up
sleep 0.6
[ "$(peak "$a" "$(size)")" -lt 100 ] || fail "effects at 0 % are heard"
quiet="$(paused_round_peak F4)"
[ "${quiet##*$'\n'}" -lt 100 ] || fail "music at 0 % is heard: $quiet"
env -u DISPLAY "$BIN" --verify "$DATA/replays/last.wvr" >/dev/null || fail "the round does not verify"

key F8 F8 F8 F8 F8 F8 F8 F8 F8 F8 F6 F6 F6 F6 F6 F6 F6 F6 F6 F6
sleep 0.3
a=$(size)
key Down Up
sleep 0.6
[ "$(peak "$a" "$(size)")" -gt 1000 ] || fail "effects at 100 % are not heard"
loud="$(paused_round_peak)"
[ "${loud##*$'\n'}" -gt 1000 ] || fail "music at 100 % is not heard: $loud"
grep -qx 'music=100' "$CONFIG/wynball-vezozozi/settings.conf" || fail "the music volume was not kept"
grep -qx 'effects=100' "$CONFIG/wynball-vezozozi/settings.conf" || fail "the effects volume was not kept"
key Escape
wait_exit 15 || fail "exit status $?"
echo "volumes: ok"
