#!/usr/bin/env bash
# A kernel pad, made through /dev/uinput with a common USB pad's ids, found by the real game as
# any pad plugged in while it runs (SDL reads /dev/input itself here, not through udev): it opens
# a round, flies, ends the round with Back, names a result if there is one and quits with Back
# twice. Skipped where the machine has no uinput (containers, most build machines).
source "$(dirname "$0")/lib.bash" "$@"
if [ ! -w /dev/uinput ]; then
  echo "pad_kernel: skipped (no writable /dev/uinput on this machine)"
  exit 0
fi
start_xvfb
start_wm
mkfifo "$WORK/uinput.in"
python3 "$(dirname "$0")/../../tools/uinput_pad.py" <"$WORK/uinput.in" >"$WORK/uinput.out" 2>&1 &
UINPUT_PID=$!
exec 8>"$WORK/uinput.in"
for _ in $(seq 50); do grep -q ready "$WORK/uinput.out" && break; sleep 0.1; done
grep -q ready "$WORK/uinput.out" || fail "no uinput pad: $(cat "$WORK/uinput.out")"
press() { echo "key $1 1" >&8; sleep 0.2; echo "key $1 0" >&8; sleep 0.3; }

start_game SDL_JOYSTICK_DISABLE_UDEV=1
menu_ready
sleep 1
mark
press A
wait_state 2
echo "abs X 32767" >&8
sleep 1.5
echo "abs X 0" >&8
press BACK
wait_state "[01]" 10
if last_state_line | grep -q "^wynball: state 1 "; then
  for _ in 1 2 3 4; do press A; done
  press START
  wait_state 0 10
fi
press BACK
press BACK
wait_exit 15 || fail "exit status $?"
exec 8>&-
wait "$UINPUT_PID" || true
echo "pad_kernel: ok"
