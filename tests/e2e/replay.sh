#!/usr/bin/env bash
# A round in a real window is recorded beside the highscore table; --verify checks it headless,
# --replay plays it in the window at its pace and exits 0 at its end, Esc stops it early, and a
# file that is no recording gets one line and status 2 without opening a window.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_game
wait_state 0
key Return
wait_state 2
sleep 1.3  # the frame rate is measured over the round's first second
hold Right 0.8
key F4
sleep 0.4
key F4
hold Up 0.5
mark
end_round
key Escape
wait_exit 15 || fail "exit status $?"

last="$(find "$DATA" -name last.wvr | head -n1)"
[ -n "$last" ] || fail "no replays/last.wvr in $DATA"
[ "$(basename "$(dirname "$last")")" = replays ] || fail "recording at $last"
[ -e "$(dirname "$(dirname "$last")")/score.hsf" ] || fail "the recording is not beside score.hsf"
line="$(env -u DISPLAY "$BIN" --verify "$last")" || fail "--verify: status $? ($line)"
[ "$line" = "$(verify_line)" ] || fail "--verify said: $line (expected: $(verify_line))"

# replay FILE: starts the recording in the window (no table is read or written).
replay() {
  : >"$WORK/err"
  (cd "$DATA" && exec env WYNBALL_TRACE=1 WYNBALL_NO_DIALOGS=1 SDL_AUDIODRIVER=dummy "$BIN" --replay "$1" \
    >"$WORK/out" 2>"$WORK/err") &
  GAME_PID=$!
  # The shared search: the first window SDL opens may be replaced before it can take the focus.
  find_window "state "
}
table_before="$(md5sum <"$(dirname "$(dirname "$last")")/score.hsf")"

start=$(date +%s%N)
replay "$last"
wait_exit 30 || fail "--replay: exit status $?"
took=$(( ($(date +%s%N) - start) / 1000000 ))
# The round took a little over four seconds; the replay keeps its pace and shows its end.
[ "$took" -ge 4000 ] || fail "the replay took only ${took} ms"
grep -q "^wynball: state 2 " "$WORK/err" || fail "the replay did not play the round"

replay "$last"
sleep 1
key Escape
wait_exit 5 || fail "--replay stopped with Esc: exit status $?"
[ "$table_before" = "$(md5sum <"$(dirname "$(dirname "$last")")/score.hsf")" ] || fail "watching changed the table"

echo "not a recording" >"$WORK/bad.wvr"
status=0
msg="$("$BIN" --replay "$WORK/bad.wvr" 2>&1)" || status=$?
[ "$status" = 2 ] || fail "--replay of a bad file: status $status"
# One message, wrapped for a narrow screen: its later lines are indented under the first.
[ "$(printf '%s\n' "$msg" | grep -cv '^         ')" = 1 ] || fail "--replay of a bad file said: $msg"
echo "replay: ok (replayed in ${took} ms)"
