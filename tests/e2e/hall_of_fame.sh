#!/usr/bin/env bash
# The hall of fame from the game: with the real wynball-hof on loopback (SQLite in the scratch
# folder) named in the player's configuration file, a round starts ranked from a session fetched
# while the menu showed, the confirmed name sends its recording, the server's board shows the
# ranked row and the highscore view shows its rank. With a server that accepts connections and
# never answers, or with none at all, rounds start unranked at once, the name entry returns to the
# menu at once and the game still quits, telling that the result waits; at the next start with the
# server back it goes by itself. `--submit` sends a recording again (already there), refuses a
# file that is no recording without asking, reports the server's refusal of a forged round and a
# server that is not there, each with its exit status.
source "$(dirname "$0")/lib.bash" "$@"
HOF="$BUILD/wynball-hof"
FORGE="$BUILD/wynball_hof_load"
[ -x "$HOF" ] || fail "$HOF is not built"
HOF_PID=""
SILENT_PID=""
trap '[ -n "$HOF_PID" ] && kill "$HOF_PID" 2>/dev/null; [ -n "$SILENT_PID" ] && kill "$SILENT_PID" 2>/dev/null; cleanup' EXIT

"$HOF" --listen 127.0.0.1:0 --db "sqlite:$WORK/hof.sqlite" --rate 0 >"$WORK/hof.log" 2>&1 &
HOF_PID=$!
URL=""
for _ in $(seq 100); do
  URL="$(grep -o 'http://127.0.0.1:[0-9]*' "$WORK/hof.log" || true)"
  [ -n "$URL" ] && break
  sleep 0.1
done
[ -n "$URL" ] || fail "wynball-hof did not start: $(cat "$WORK/hof.log")"

# A table whose rows all have -1000 points: a round ended at once with 0 points enters it.
python3 - "$DATA/score.hsf" <<'PY'
import struct, sys
def short(s):
    b = s.encode("latin-1")
    return bytes([len(b)]) + b + bytes(255 - len(b))
row = short("LEER") + struct.pack("<iid", -1000, 0, 46000.0) + short("LEER")
open(sys.argv[1], "wb").write(row * 10)
PY
mkdir -p "$CONFIG/wynball-vezozozi"
printf '# the hall of fame\n%s/\n' "$URL" >"$CONFIG/wynball-vezozozi/hall-of-fame"

# wait_trace TEXT [SECONDS [FROM]]: waits for a trace line starting "wynball: TEXT" after line
# FROM of the trace (the mark).
wait_trace() {
  for _ in $(seq $((${2:-20} * 10))); do
    tail -n +"$((${3:-$MARK} + 1))" "$WORK/err" | grep -q "^wynball: $1" && return 0
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for '$1'"
    sleep 0.1
  done
  fail "no '$1' within ${2:-20}s"
}
# blue_text SHOT: how many pixels of the table's blue text stand under the table, where the hall
# of fame's line goes (picture rows 392 to 470), in the last shot's PNG.
blue_text() {
  python3 - "$WORK/$1.png" $(field frame 4) $(field scale) <<'PY'
import struct, sys, zlib
path, fx, fy, fw, fh, scale = sys.argv[1], *map(int, sys.argv[2:7])
data = open(path, "rb").read()
pos, idat, w, h = 8, b"", 0, 0
while pos < len(data):
    n, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b"IHDR":
        w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
        assert depth == 8 and ctype in (2, 6), (depth, ctype)
        bpp = 3 if ctype == 2 else 4
    elif kind == b"IDAT":
        idat += body
    pos += 12 + n
raw, stride, rows, prev = zlib.decompress(idat), w * bpp, [], bytearray(w * bpp)
for y in range(h):
    f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b, c = prev[i], prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
count = 0
for py in range(392, 470):
    line = rows[fy + py * scale]
    for px in range(20, 620):
        x = (fx + px * scale) * bpp
        r, g, b = line[x], line[x + 1], line[x + 2]
        if b > 170 and r < 130 and b > g + 40:
            count += 1
print(count)
PY
}

start_xvfb
start_game
wait_state 0
# The view before any result was sent has nothing under the table. Its frames take in the
# session asked for at start-up (the menu runs no frames, so nothing is taken in there).
key Down Return
wait_state 1
wait_trace "hof session ready" 20 0
sleep 0.5
shot hof_view_before
before="$(blue_text hof_view_before)"
key Escape
wait_state 0
key Up Return
wait_trace "hof round ranked" 5
wait_state 2
sleep 1.3
hold Escape 0.4
wait_state 1 10
key h e x e Return
wait_state 0
wait_trace "hof result 201 ranked rank 1" 30
grep -q "^wynball: hof status Ruhmeshalle: HEXE, 0 Punkte – Rang 1 der gewerteten Runden\.$" "$WORK/err" || fail "the status line"
curl -s -m 20 "$URL/api/scores?board=ranked" >"$WORK/scores.json"
python3 - "$WORK/scores.json" <<'PY' || fail "the ranked board: $(cat "$WORK/scores.json")"
import json, sys
rows = json.load(open(sys.argv[1]))["rows"]
assert [(r["rank"], r["name"], r["score"]) for r in rows] == [(1, "HEXE", 0)], rows
PY
key Down Return
wait_state 1
sleep 0.5
shot hof_view_ranked
after="$(blue_text hof_view_ranked)"
[ "$before" -lt 20 ] && [ "$after" -gt 300 ] || fail "the rank's line under the table: $before blue pixels before, $after after"
key Escape
wait_state 0
# The next round is ranked as well: its session was fetched when the round before ended.
key Up Return
wait_trace "hof round ranked" 5
wait_state 2
sleep 0.5
hold Escape 0.4
wait_state 1 10
key Escape  # ignored during name entry
key w i t c h Return
wait_state 0
wait_trace "hof result 201 ranked rank 2" 30
key Escape
wait_exit 15 || fail "exit status $?"
code="$(ls "$DATA/replays" | grep -v '^last' | head -n1)"
[ -n "$code" ] || fail "no recording of a result in $DATA/replays"

# --submit: the same recording again, a file that is no recording, a forged round, no server.
status=0
out="$(XDG_CONFIG_HOME="$CONFIG" "$BIN" --submit "$DATA/replays/$code" 2>&1)" || status=$?
[ "$status" = 0 ] && [[ "$out" == "already submitted: "*": rank "[12]" on the ranked board" ]] \
  || fail "--submit of a submitted round: $status $out"
echo "not a recording" >"$WORK/junk.wvr"
status=0
out="$("$BIN" --submit "$WORK/junk.wvr" "$URL" 2>&1)" || status=$?
[ "$status" = 2 ] && [ "$out" = "wynball: $WORK/junk.wvr: not a recording of a round" ] || fail "--submit junk: $status $out"
status=0
out="$("$BIN" --submit "$DATA/replays/last.wvr" "$URL" 2>&1)" || status=$?
[ "$status" = 2 ] && [[ "$out" == *"a round without a name"* ]] || fail "--submit of a round without a name: $status $out"
if [ -x "$FORGE" ]; then
  "$FORGE" --make-forged "$WORK/forged.wvr"
  status=0
  out="$("$BIN" --submit "$WORK/forged.wvr" "$URL" 2>&1)" || status=$?
  [ "$status" = 1 ] && [[ "$out" == "refused: Die Aufnahme ist ungültig: "* ]] || fail "--submit forged: $status $out"
fi
kill "$HOF_PID"
wait "$HOF_PID" 2>/dev/null || true
HOF_PID=""
status=0
out="$("$BIN" --submit "$DATA/replays/$code" "$URL" 2>&1)" || status=$?
[ "$status" = 3 ] && [[ "$out" == "wynball: $URL is not reachable: "* ]] || fail "--submit without a server: $status $out"

# The server down: the round starts unranked, the upload finds no server and is tried again.
start_game
MARK=0
wait_state 0
key Return
wait_trace "hof round unranked" 5
wait_state 2
sleep 0.5
hold Escape 0.4
wait_state 1 10
key h e x e Return
wait_trace "hof submit retry 0 in " 10
wait_trace "hof status Ruhmeshalle: Server nicht erreichbar, neuer Versuch folgt" 1
key Down Return
wait_state 1
key Escape
wait_state 0
key Escape
wait_exit 20 || fail "exit status $?"

# A server that takes the connection and never answers: nothing waits for it.
python3 - "$WORK/silent" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
while True:
    c, _ = s.accept()
    held.append(c)
PY
SILENT_PID=$!
for _ in $(seq 50); do [ -s "$WORK/silent" ] && break; sleep 0.1; done
SILENT="http://127.0.0.1:$(cat "$WORK/silent")"
printf '%s\n' "$SILENT" >"$CONFIG/wynball-vezozozi/hall-of-fame"
rm -rf "$DATA/replays"
start_game WYNBALL_FRAME_LOG="$WORK/frames.log"
MARK=0
wait_state 0
key Return
wait_trace "hof round unranked" 5
wait_state 2
sleep 1.3
hold Right 0.8
hold Escape 0.4
wait_state 1 10
key h e x e Return
wait_trace "hof status Ruhmeshalle: Das Ergebnis wird eingereicht" 5
wait_state 0
key Escape
wait_exit 20 || fail "exit status $?"
grep -q "^wynball: Ruhmeshalle: ein Ergebnis wurde nicht eingereicht; die Aufnahme liegt in replays/.* und wird beim nächsten Start nachgereicht$" \
  "$WORK/err" || fail "quitting does not tell that the result was not sent"
# For the record: the longest gap between two frames from the round's start to the end (the
# first frame is the start-up's, before the menu).
gap="$(awk '$1 == "out" { if (n >= 2 && $2 - p > m) m = $2 - p; p = $2; n++ } END { print int(m / 1000) }' "$WORK/frames.log")"

# At the next start with the server back, that unranked result goes by itself to the free board;
# sent again by hand it is already there.
kill "$SILENT_PID"
SILENT_PID=""
"$HOF" --listen 127.0.0.1:0 --db "sqlite:$WORK/hof.sqlite" --rate 0 >"$WORK/hof2.log" 2>&1 &
HOF_PID=$!
URL=""
for _ in $(seq 100); do
  URL="$(grep -o 'http://127.0.0.1:[0-9]*' "$WORK/hof2.log" || true)"
  [ -n "$URL" ] && break
  sleep 0.1
done
[ -n "$URL" ] || fail "wynball-hof did not start again"
printf '%s\n' "$URL" >"$CONFIG/wynball-vezozozi/hall-of-fame"
file="$(ls "$DATA/replays" | grep '\.wvr$' | grep -v '^last' | head -n1)"
[ -e "$DATA/replays/unsent/$file" ] || fail "the unsent result is not waiting in replays/unsent"
start_game
MARK=0
wait_state 0
key Down Return
wait_state 1
wait_trace "hof result 201 unranked rank 1" 30 0
grep -q "^wynball: hof resubmitting replays/$file$" "$WORK/err" || fail "the waiting result was not sent again"
grep -q "^wynball: hof status Ruhmeshalle: HEXE, 0 Punkte – Rang 1 der freien Runden (ohne Sitzung gespielt)\.$" "$WORK/err" \
  || fail "the status line of the result sent again"
[ -e "$DATA/replays/unsent/$file" ] && fail "the result sent again still waits"
key Escape
wait_state 0
key Escape
wait_exit 15 || fail "exit status $?"
status=0
out="$("$BIN" --submit "$DATA/replays/$file" "$URL" 2>&1)" || status=$?
[ "$status" = 0 ] && [[ "$out" == "already submitted: HEXE, 0 points: rank 1 on the board of free (unranked) rounds" ]] \
  || fail "--submit of the round sent at the start: $status $out"
echo "hall_of_fame: ok (longest frame gap with a silent server: ${gap} ms)"
