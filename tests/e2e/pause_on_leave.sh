#!/usr/bin/env bash
# Leaving the window during a round pauses it as F4 does: minimised, or another window in front.
# "Pause" shows, the game clock stands (the trace's clock lines), F4 resumes, and the recorded
# round verifies with --verify.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_wm
start_game
wait_state 0
key Return
wait_state 2
sleep 2.5

# clock_lines: the trace's clock lines since the mark ("N" or "N paused").
clock_lines() { tail -n +"$((MARK + 1))" "$WORK/err" | sed -n 's/^wynball: clock //p'; }
# wait_clock PATTERN: a clock line since the mark matches the pattern (grep -E, whole line).
wait_clock() {
  for _ in $(seq 50); do
    clock_lines | grep -qxE -- "$1" && return 0
    sleep 0.1
  done
  fail "no clock line '$1' since the mark: $(clock_lines | tr '\n' ' ')"
}
# left HOW: the round is left, waits 3 seconds, comes back: the clock stood the whole time.
left() {
  mark
  case "$1" in
    minimised) minimize ;;
    covered)
      xlogo -geometry 300x300+10+10 2>/dev/null &
      other=$!
      local win=""
      for _ in $(seq 50); do
        win="$(xdotool search --onlyvisible --class xlogo 2>/dev/null | head -n1)" || true
        [ -n "$win" ] && break
        sleep 0.1
      done
      [ -n "$win" ] || fail "no other window"
      xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus "$win"
      ;;
  esac
  wait_clock "-?[0-9]+ paused"
  local at
  at="$(clock_lines | tail -n1 | cut -d' ' -f1)"
  sleep 3
  [ "$(clock_lines | tail -n1)" = "$at paused" ] || fail "$1: the clock ran: $(clock_lines | tr '\n' ' ')"
  case "$1" in
    minimised) restore ;;
    covered) kill "$other"; wait "$other" 2>/dev/null || true; xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true ;;
  esac
  sleep 2
  [ "$(clock_lines | tail -n1)" = "$at paused" ] || fail "$1: the round went on by itself: $(clock_lines | tr '\n' ' ')"
  [ "$(last_state_line | cut -d' ' -f3)" = 2 ] || fail "$1: the round ended: $(last_state_line)"
  shot "paused_$1"
  [ "$(field lit)" -ge 990 ] || fail "$1: the round is not shown: $SHOT"
  # F4 resumes: the clock runs on from where it stood (a hit by a rammer may take more off).
  mark
  key F4
  wait_clock "$at"
  for _ in $(seq 30); do
    clock_lines | awk -v at="$at" 'NF == 1 && $1 < at { found = 1 } END { exit !found }' && return 0
    sleep 0.1
  done
  fail "$1: F4 did not resume the clock: $(clock_lines | tr '\n' ' ')"
}
left minimised
left covered

mark
hold Escape 0.4
# A score above the table's last row asks for a name first.
for _ in $(seq 100); do
  case "$(last_state_line | cut -d' ' -f3)" in 0 | 1) break ;; esac
  sleep 0.1
done
if [ "$(last_state_line | cut -d' ' -f3)" = 1 ]; then
  key P A U L Return
fi
wait_state 0 10
key Escape
wait_exit 15 || fail "exit status $?"
replay="$DATA/replays/last.wvr"
[ -s "$replay" ] || fail "the round was not recorded"
"$BIN" --verify "$replay" >"$WORK/verify" 2>&1 || fail "the paused round does not verify: $(cat "$WORK/verify")"
grep -q "valid" "$WORK/verify" || fail "no verdict: $(cat "$WORK/verify")"
echo "pause_on_leave: ok"
