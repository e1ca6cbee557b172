#!/usr/bin/env bash
# Frames are paced to the display's refresh rate (60 Hz here, where no vertical blank can be
# waited for): the frame rate the round measures (F3) never goes above it. A busy machine can
# only make it lower.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_wm
start_game
wait_state 0
key Return
wait_state 2
sleep 7
rates="$(sed -n 's/^wynball: fps //p' "$WORK/err" | tail -n +2 | tr '\n' ' ')"
[ -n "$rates" ] || fail "no frame rate was measured"
for r in $rates; do
  [ "$r" -le 61 ] || fail "frame rate $r above the refresh rate (measured: $rates)"
done
hold Escape 0.4
wait_state 0 10
key Escape
wait_exit 15 || fail "exit status $?"
echo "frame_rate: ok (measured: $rates)"
