#!/usr/bin/env bash
# wynball-hof for real, on SQLite and on a PostgreSQL of its own: uploads and their answers,
# names the game cannot make, the boards and recordings, refused requests (oversized, malformed,
# slow), the rate limit, and a server killed with SIGKILL under load that loses no row it
# answered 201 for. On PostgreSQL also two servers on one database, which must rank alike and
# answer each new row with the rank it has once committed.
source "$(dirname "$0")/lib.bash" "$@"
[ -x "$LOAD" ] || fail "$LOAD is not built (WYNBALL_BENCH)"
ROUND="$DATA/round.wvr"
"$LOAD" --make-forged "$WORK/forged.wvr"
HOSTILE=$'Robert\'); DROP TABLE results;--<b>fett</b>\x01\x1b'
"$LOAD" --make "$HOSTILE" "$WORK/hostile.wvr"
"$LOAD" --make "ABC" "$WORK/short.wvr"
"$LOAD" --make "$(printf 'A%.0s' $(seq 120))" "$WORK/long.wvr"
"$LOAD" --make $'EVIL\r\nNAME' "$WORK/crlf.wvr"
"$LOAD" --make "THIEF" "$WORK/thief.wvr"   # the same round under another name
head -c 2000000 /dev/zero >"$WORK/big.bin"
printf 'hello' >"$WORK/junk.bin"
python3 - "$ROUND" "$WORK/damaged.wvr" <<'PY'
import sys
b = bytearray(open(sys.argv[1], 'rb').read())
b[-5] ^= 0xFF
open(sys.argv[2], 'wb').write(b)
PY

# raw HOST PORT: sends stdin as it is and prints the status line of the answer.
cat >"$WORK/raw.py" <<'PY'
import socket, sys
host, port = sys.argv[1], int(sys.argv[2])
s = socket.create_connection((host, port), timeout=20)
s.sendall(sys.stdin.buffer.read())
data = b""
try:
    while b"\r\n" not in data:
        chunk = s.recv(4096)
        if not chunk: break
        data += chunk
except OSError:
    pass
print(data.split(b"\r\n")[0].decode("latin-1") if data else "closed")
PY
raw() { python3 "$WORK/raw.py" "$@"; }

suite() {
  local kind="$1" db="$2" out
  start_hof "$kind" "$db" --rate 0
  local hostport="${HOF_URL#http://}"
  local host="${hostport%:*}" port="${hostport##*:}"

  # Uploads and their answers.
  out="$(post_file "$ROUND")"
  [ "${out%% *}" = 201 ] || fail "$kind: first upload: $out"
  local id
  id="$(json 'd["id"]' <<<"${out#* }")"
  [ "$(json 'd["board"]' <<<"${out#* }")" = unranked ] || fail "$kind: board: $out"
  out="$(post_file "$ROUND")"
  [ "${out%% *}" = 200 ] && [ "$(json 'd["id"]' <<<"${out#* }")" = "$id" ] || fail "$kind: the same recording twice: $out"
  local c
  for c in "junk.bin 400" "damaged.wvr 400" "forged.wvr 422" "big.bin 413"; do
    out="$(post_file "$WORK/${c% *}")"
    [ "${out%% *}" = "${c#* }" ] || fail "$kind: ${c% *}: $out"
    [ -n "$(json 'd["error"]' <<<"${out#* }")" ] || fail "$kind: ${c% *}: no error sentence"
  done
  curl -s -m 30 -o "$WORK/got.wvr" "$HOF_URL/replays/$id.wvr"
  cmp -s "$ROUND" "$WORK/got.wvr" || fail "$kind: the stored recording differs"

  # Names the game cannot make (SQL, markup, control characters, too short, too long) are refused
  # with the reason; the same round renamed is the row already stored.
  for f in hostile short long crlf; do
    out="$(post_file "$WORK/$f.wvr")"
    [ "${out%% *}" = 422 ] && [[ "$out" == *Name* ]] || fail "$kind: the name of $f.wvr: $out"
  done
  out="$(post_file "$WORK/thief.wvr")"
  [ "${out%% *}" = 200 ] && [ "$(json 'd["id"], d["name"] != "THIEF"' <<<"${out#* }")" = "($id, True)" ] \
    || fail "$kind: the round under another name: $out"
  [ "$(curl -s -m 30 "$HOF_URL/api/scores?board=unranked" | json 'd["total"]')" = 1 ] || fail "$kind: refused rows were stored"

  # Requests that are refused without harm.
  [ "$(printf 'POST /api/replays HTTP/1.1\r\nHost: x\r\nContent-Length: 100000000\r\n\r\n' | raw "$host" "$port")" = "HTTP/1.1 413 Payload Too Large" ] \
    || fail "$kind: a huge Content-Length is not 413"
  [ "$(printf 'GARBAGE\r\n\r\n' | raw "$host" "$port")" = "HTTP/1.1 400 Bad Request" ] || fail "$kind: a malformed request is not 400"
  [ "$( (printf 'GET / HTTP/1.1\r\nHost: x\r\nX-Long: '; head -c 20000 /dev/zero | tr '\0' a; printf '\r\n\r\n') | raw "$host" "$port")" \
    = "HTTP/1.1 431 Request Header Fields Too Large" ] || fail "$kind: a huge header is not 431"
  [ "$(printf 'GET /%%zz HTTP/1.1\r\nHost: x\r\n\r\n' | raw "$host" "$port")" = "HTTP/1.1 400 Bad Request" ] || fail "$kind: a broken escape is not 400"
  out="$(http GET "/api/scores?board=unranked&per_page=1000")"
  [ "${out%% *}" = 400 ] || fail "$kind: per_page beyond the limit: $out"

  # Killed under load: every row answered 201 is there after a restart.
  kill "$HOF_PID"; wait "$HOF_PID" || true
  start_hof "$kind-load" "$db" --rate 0 --queue-per-address 0 --verify-share 0
  : >"$WORK/acked"
  "$LOAD" --url "$HOF_URL" --clients 50 --count 3000 --seconds 60 --log "$WORK/acked" >"$WORK/load.log" 2>&1 &
  local load=$!
  local i
  for i in $(seq 1 200); do [ "$(wc -l <"$WORK/acked")" -ge 100 ] && break; sleep 0.1; done
  kill -9 "$HOF_PID"
  wait "$load" || true
  local acked
  acked="$(wc -l <"$WORK/acked")"
  [ "$acked" -ge 100 ] || { cat "$WORK/load.log" >&2; fail "$kind: too few rows were answered before the kill ($acked)"; }
  start_hof "$kind-restart" "$db" --rate 0
  python3 - "$HOF_URL" "$WORK/acked" <<'PY' || fail "$kind: rows answered 201 are missing after SIGKILL"
import json, sys, urllib.request
url, acked = sys.argv[1], sys.argv[2]
stored, page = {}, 1
while True:
    d = json.load(urllib.request.urlopen(f"{url}/api/scores?board=unranked&per_page=100&page={page}", timeout=30))
    for r in d["rows"]:
        stored[r["id"]] = r["name"]
    if page * 100 >= d["total"]:
        break
    page += 1
missing = []
for line in open(acked):
    rid, name, _ = line.rstrip("\n").split("\t")
    if stored.get(int(rid)) != name:
        missing.append(line.strip())
print(f"{len(stored)} rows stored, {sum(1 for _ in open(acked))} answered 201 before the kill")
assert not missing, missing[:10]
PY
  echo "$kind: after SIGKILL under load all $acked acknowledged rows are there"
  kill "$HOF_PID"
  wait "$HOF_PID" || fail "$kind: SIGTERM did not end the server cleanly"

  # The rate limit: beyond its burst an address gets 429 with Retry-After.
  start_hof "$kind-limited" "$db" --rate 2 --burst 2
  http POST /api/sessions >/dev/null
  out="$(http POST /api/sessions)"
  [ "${out%% *}" = 201 ] || fail "$kind: session: $out"
  [ "$(json 'len(d["session"]) <= 64 and d["expires_in"] > 0 and 0 <= d["seed"] < 2**32' <<<"${out#* }")" = True ] || fail "$kind: session fields: $out"
  curl -s -m 30 -D "$WORK/headers" -o /dev/null -X POST -H 'Content-Type: application/octet-stream' \
    --data-binary "@$ROUND" "$HOF_URL/api/replays"
  head -n 1 "$WORK/headers" | grep -q ' 429' || fail "$kind: the third post within the burst is not 429"
  grep -qi '^Retry-After: [1-9]' "$WORK/headers" || fail "$kind: 429 without Retry-After"
  kill "$HOF_PID"
  wait "$HOF_PID" || true
}

suite sqlite "sqlite:$WORK/hof.sqlite"

# Slow clients (slowloris): cut off after the request time, while others are served at once.
start_hof slow "$WORK/hof.sqlite"
hostport="${HOF_URL#http://}"
python3 - "${hostport%:*}" "${hostport##*:}" "$HOF_URL" <<'PY' || fail "slow clients"
import socket, sys, time, urllib.request
host, port, url = sys.argv[1], int(sys.argv[2]), sys.argv[3]
slow = []
for _ in range(20):
    s = socket.create_connection((host, port), timeout=5)
    s.sendall(b"POST /api/replays HTTP/1.1\r\nHost: x\r\n")
    slow.append(s)
start = time.monotonic()
closed = set()
while time.monotonic() - start < 40 and len(closed) < len(slow):
    t0 = time.monotonic()
    urllib.request.urlopen(url + "/api/scores", timeout=5).read()
    assert time.monotonic() - t0 < 2, "a normal request waited behind the slow ones"
    for i, s in enumerate(slow):
        if i in closed: continue
        try:
            s.sendall(b"X-a: b\r\n")
        except OSError:
            closed.add(i)
            continue
        s.settimeout(0.01)
        try:
            s.recv(4096)  # the end of the connection, or the 408 before it
            closed.add(i)
        except socket.timeout:
            pass
        except OSError:
            closed.add(i)
    time.sleep(1)
took = time.monotonic() - start
assert len(closed) == len(slow), f"{len(slow) - len(closed)} slow connections still open after {took:.0f} s"
assert took >= 10, f"slow connections were cut after {took:.0f} s, before the request time"
print(f"slow clients: all {len(slow)} cut off after {took:.0f} s")
PY
kill "$HOF_PID"; wait "$HOF_PID" || true

pg_start
suite postgresql "$PG_URL"

# Two servers on one database: rows posted through both rank alike on both, and every 201 carries
# the rank its row has once committed. All rows have the same score, so each new row goes below
# all before it: the answered ranks are the rows' places on the board, each once.
PG_FRESH="postgresql://hof@/ranks?host=$PG_DIR"
PGHOST="$PG_DIR" "$PG_BIN/createdb" -U hof ranks
start_hof pg-a "$PG_FRESH" --rate 0 --queue-per-address 0 --verify-share 0
A="$HOF_URL"
start_hof pg-b "$PG_FRESH" --rate 0 --queue-per-address 0 --verify-share 0
B="$HOF_URL"
: >"$WORK/ranks"
"$LOAD" --url "$A" --clients 10 --count 150 --seconds 60 --log "$WORK/ranks" >/dev/null &
la=$!
"$LOAD" --url "$B" --clients 10 --count 150 --seconds 60 --log "$WORK/ranks" >/dev/null
wait "$la"
sa="$(curl -s -m 30 "$A/api/scores?board=unranked&per_page=100")"
sb="$(curl -s -m 30 "$B/api/scores?board=unranked&per_page=100")"
[ "$sa" = "$sb" ] || fail "two servers rank differently"
python3 - "$A" "$WORK/ranks" <<'PY' || fail "the ranks answered by two servers are not the committed ones"
import json, sys, urllib.request
url, log = sys.argv[1], sys.argv[2]
board, nxt, prev = {}, "/api/scores?board=unranked&per_page=70", None
while nxt:
    d = json.load(urllib.request.urlopen(url + nxt, timeout=30))
    board.update({r["id"]: r["rank"] for r in d["rows"]})
    nxt, prev = d["next"], d["prev"]
# And back again by key: the same rows with the same ranks.
while prev:
    d = json.load(urllib.request.urlopen(url + prev, timeout=30))
    assert all(board[r["id"]] == r["rank"] for r in d["rows"]), d["rows"][:3]
    assert len(d["rows"]) == 70
    prev = d["prev"]
# Today's board (every row is of today) by key, forwards and back: the same ranks.
nxt, prev, today = "/api/scores?board=unranked&period=today&per_page=70", None, {}
while nxt:
    d = json.load(urllib.request.urlopen(url + nxt, timeout=30))
    today.update({r["id"]: r["rank"] for r in d["rows"]})
    nxt, prev = d["next"], d["prev"]
assert today == board, "today's ranks differ from the board's"
while prev:
    d = json.load(urllib.request.urlopen(url + prev, timeout=30))
    assert all(board[r["id"]] == r["rank"] for r in d["rows"]), d["rows"][:3]
    prev = d["prev"]
answered = [tuple(map(int, (l.split("\t")[0], l.split("\t")[2]))) for l in open(log)]
assert len(answered) == 300 and len(board) == 300, (len(answered), len(board))
wrong = [(i, r, board[i]) for i, r in answered if board[i] != r]
assert not wrong, wrong[:10]
print(f"two servers: {len(answered)} answers, each with the rank its row has on the board")
PY
[ "$(PGHOST="$PG_DIR" "$PG_BIN/psql" -U hof -d ranks -tAc 'SELECT version FROM schema_version')" = 3 ] \
  || fail "the schema version is not recorded once"
echo "wynball-hof on SQLite and PostgreSQL: ok"
