#!/usr/bin/env bash
# Frames are paced to the display's refresh rate (60 Hz here, where no vertical blank can be
# waited for): over a round with the flyer steered about, no frame goes out sooner than a refresh
# period after the one before (read from the game's frame log), and the frame rate the round
# measures (F3) never goes above the refresh rate by more than the one tick that a late tick
# opening a measuring second may add. The first measurement of the round includes the ticks the
# timer counted before it started (the start-up frame's, and the one in the millisecond of the
# start): it may read two above the refresh rate. A busy machine can only make it lower.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_wm
start_game "WYNBALL_FRAME_LOG=$WORK/frames"
wait_state 0
key Return
wait_state 2
first=$(wc -l <"$WORK/frames")
hold Right 2
hold Up 1.5
hold Left 2
hold Down 1
sleep 0.5
last=$(wc -l <"$WORK/frames")
# The first traced value is the 0 of the first second.
rates="$(sed -n 's/^wynball: fps //p' "$WORK/err" | tail -n +2 | tr '\n' ' ')"
[ -n "$rates" ] || fail "no frame rate was measured"
hz="$(sed -n 's/^hz //p' "$WORK/frames" | tail -n1)"
[ -n "$hz" ] || fail "no refresh rate in the frame log"
n=0
for r in $rates; do
  n=$((n + 1))
  allowed=$((hz + 1))
  [ "$n" -gt 1 ] || allowed=$((hz + 2))
  [ "$r" -le "$allowed" ] || fail "frame rate $r above the refresh rate $hz (measured: $rates)"
done
# Frame-to-frame intervals in microseconds over the round; a period is at least 1000000/hz.
gaps="$(sed -n "$((first + 1)),${last}p" "$WORK/frames" | awk '$1 == "out" { if (n++) print $2 - t; t = $2 }')"
# A machine under heavy load (a load of 18 on two cores) gets about ten frames a second through
# Xvfb's software rendering: thirty intervals still show whether any came too soon.
[ "$(wc -l <<<"$gaps")" -ge 30 ] || fail "too few frames in the round ($(wc -l <<<"$gaps"))"
stats="$(sort -n <<<"$gaps" | awk '{ v[NR] = $1 } END { printf "%.2f %.2f %.2f", v[1] / 1000, v[int((NR + 1) / 2)] / 1000, v[NR] / 1000 }')"
short="$(awk -v p=$((1000000 / hz)) '$1 < p' <<<"$gaps" | head -n3 | tr '\n' ' ')"
[ -z "$short" ] || fail "frames closer than a refresh period: ${short}us (intervals ms min/median/max: $stats)"
end_round
key Escape
wait_exit 15 || fail "exit status $?"
echo "frame_rate: ok (measured: $rates; $(wc -l <<<"$gaps") frame intervals, ms min/median/max: $stats)"
