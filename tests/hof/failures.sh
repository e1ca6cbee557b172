#!/usr/bin/env bash
# wynball-hof when its database fails, each failure said as what it is: a database that cannot be
# written is found at start (one line, exit 1), a full disk is 507 and logged, a PostgreSQL that
# takes connections and never answers holds neither the start nor a request beyond the time limit.
source "$(dirname "$0")/lib.bash" "$@"
[ -x "$LOAD" ] || fail "$LOAD is not built (WYNBALL_BENCH)"
AS=()
if [ "$(id -u)" -eq 0 ]; then AS=(runuser -u nobody --); fi
for v in $(seq 1 400); do "$LOAD" --make-variant "$v" "VOLLE PLATTE" "$WORK/v$v.wvr"; done

# expect_start_failure NAME PATTERN SECONDS COMMAND...: the server ends with status 1 within
# SECONDS, its stderr one line matching PATTERN.
expect_start_failure() {
  local name="$1" pattern="$2" limit="$3" start status
  shift 3
  start=$(date +%s)
  set +e
  timeout "$((limit + 5))" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  status=$?
  set -e
  [ "$status" = 1 ] || fail "$name: status $status, not 1: $(cat "$WORK/$name.err")"
  [ "$(($(date +%s) - start))" -le "$limit" ] || fail "$name: took longer than $limit s"
  [ "$(wc -l <"$WORK/$name.err")" = 1 ] && grep -q "$pattern" "$WORK/$name.err" \
    || fail "$name: not one clear line: $(cat "$WORK/$name.err")"
  echo "$name: $(cat "$WORK/$name.err")"
}

# A database file that cannot be written, and one in a folder that cannot be written (its
# write-ahead log cannot be made): found at start, as a user that permissions hold for.
mkdir -p "$WORK/ro" "$WORK/rodir"
"$HOF" --db "$WORK/ro/hof.sqlite" --listen 127.0.0.1:0 >/dev/null 2>&1 & p=$!; sleep 1; kill "$p"; wait "$p" || true
cp "$WORK/ro/hof.sqlite" "$WORK/rodir/hof.sqlite"
chmod 444 "$WORK/ro/hof.sqlite"
chmod 755 "$WORK/ro" "$WORK/rodir"
[ ${#AS[@]} -gt 0 ] && chown nobody "$WORK/rodir/hof.sqlite"
chmod 644 "$WORK/rodir/hof.sqlite"
rm -f "$WORK"/ro*/hof.sqlite-*
if [ ${#AS[@]} -gt 0 ] || [ "$(id -u)" -ne 0 ]; then
  expect_start_failure readonly-file 'cannot be written' 10 "${AS[@]}" "$HOF" --db "$WORK/ro/hof.sqlite" --listen 127.0.0.1:0
  expect_start_failure readonly-folder 'cannot be written' 10 "${AS[@]}" "$HOF" --db "$WORK/rodir/hof.sqlite" --listen 127.0.0.1:0
fi

# A full disk (the file size limit stands for it): 507, nothing half stored, a log line that says
# so; after the full answer, reading goes on.
mkdir -p "$WORK/full"
"$HOF" --db "$WORK/full/hof.sqlite" --listen 127.0.0.1:0 >/dev/null 2>&1 & p=$!; sleep 1; kill "$p"; wait "$p" || true
bash -c 'ulimit -f 160; exec "$@"' _ "$HOF" --listen 127.0.0.1:0 --db "$WORK/full/hof.sqlite" --rate 0 \
  --queue-per-address 0 --verify-share 0 >"$WORK/hof-full.log" 2>&1 &
HOF_PID=$!
HOF_PIDS+=("$HOF_PID")
for i in $(seq 1 100); do HOF_URL="$(grep -o 'http://127.0.0.1:[0-9]*' "$WORK/hof-full.log" || true)"; [ -n "$HOF_URL" ] && break; sleep 0.1; done
stored=0
for v in $(seq 1 400); do
  out="$(post_file "$WORK/v$v.wvr")"
  case "${out%% *}" in
    201) stored=$((stored + 1)) ;;
    507) break ;;
    *) fail "full disk: upload $v: $out" ;;
  esac
done
[ "${out%% *}" = 507 ] || fail "the disk never ran full ($stored stored)"
[[ "$out" == *Speicher* ]] || fail "507 without its sentence: $out"
grep -q 'database error: SQLite: database or disk is full' "$WORK/hof-full.log" || fail "the log does not say the disk is full"
[ "$(curl -s -m 10 "$HOF_URL/api/scores?board=unranked" | json 'd["total"]')" = "$stored" ] || fail "full disk: the board"
echo "full disk: 507 after $stored rows, logged"
kill "$HOF_PID"; wait "$HOF_PID" || true

# A "PostgreSQL" that takes connections and never answers: the start ends within the time limit.
STALL_PORT_FILE="$WORK/stall.port"
python3 - "$STALL_PORT_FILE" <<'PY' &
import socket, sys, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
s.listen(16)
open(sys.argv[1], "w").write(str(s.getsockname()[1]))
held = []
end = time.time() + 60
s.settimeout(1)
while time.time() < end:
    try:
        held.append(s.accept()[0])
    except socket.timeout:
        pass
PY
STALL_PID=$!
HOF_PIDS+=("$STALL_PID")
for i in $(seq 1 50); do [ -s "$STALL_PORT_FILE" ] && break; sleep 0.1; done
expect_start_failure pg-stalled 'PostgreSQL cannot be reached' 6 \
  "$HOF" --listen 127.0.0.1:0 --db-timeout 2 --db "postgresql://hof@127.0.0.1:$(cat "$STALL_PORT_FILE")/hof"
kill "$STALL_PID"

# A PostgreSQL that stalls while the server runs (its processes stopped): requests are answered
# 503 within the time limit, and the server goes on once the database does.
pg_start
PGHOST="$PG_DIR" "$PG_BIN/psql" -U hof -d postgres -qc 'CREATE DATABASE readonly' \
  -c 'ALTER DATABASE readonly SET default_transaction_read_only = on'
expect_start_failure pg-readonly 'PostgreSQL database cannot be written' 10 \
  "$HOF" --listen 127.0.0.1:0 --db "postgresql://hof@/readonly?host=$PG_DIR"
start_hof pg "$PG_URL" --rate 0 --db-timeout 2
[ "$(post_file "$WORK/v1.wvr" | cut -d' ' -f1)" = 201 ] || fail "pg: first upload"
PG_PIDS="$(head -n 1 "$PG_DIR/data/postmaster.pid") $(ps -o pid= --ppid "$(head -n 1 "$PG_DIR/data/postmaster.pid")" | tr '\n' ' ')"
kill -STOP $PG_PIDS
python3 - "$HOF_URL" "$WORK/v2.wvr" <<'PY' || { kill -CONT $PG_PIDS; fail "stalled PostgreSQL"; }
import sys, time, urllib.request, urllib.error
url, path = sys.argv[1], sys.argv[2]
for what, req in [("list", urllib.request.Request(url + "/api/scores?board=unranked")),
                  ("upload", urllib.request.Request(url + "/api/replays", data=open(path, "rb").read(), method="POST"))]:
    t0 = time.monotonic()
    try:
        urllib.request.urlopen(req, timeout=30)
        status = 200
    except urllib.error.HTTPError as e:
        status = e.code
        body = e.read().decode()
    took = time.monotonic() - t0
    assert status == 503, (what, status)
    assert "rechtzeitig" in body or "erreichbar" in body, body
    assert took <= 4.5, f"{what} held for {took:.1f} s"
    print(f"stalled PostgreSQL: {what} answered 503 after {took:.1f} s")
PY
kill -CONT $PG_PIDS
grep -q 'database error: PostgreSQL gave no answer within the time limit' "$WORK/hof-pg.log" || fail "the log does not tell the stall"
for i in $(seq 1 20); do
  out="$(post_file "$WORK/v2.wvr")"
  [ "${out%% *}" = 201 ] && break
  sleep 0.5
done
[ "${out%% *}" = 201 ] || fail "the server did not recover after the database came back: $out"
echo "wynball-hof database failures: ok"
