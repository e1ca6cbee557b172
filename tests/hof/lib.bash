# Shared by the server's end-to-end tests: start wynball-hof on a free loopback port, talk to it
# with curl, and run a PostgreSQL of our own in the scratch folder.
# Usage: source lib.bash HOF_BINARY BUILD_DIR
set -euo pipefail
HOF="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
BUILD="$(cd "$2" && pwd)"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
DATA="$HERE/../unit/data"
LOAD="$BUILD/wynball_hof_load"
WORK="$(mktemp -d /tmp/wynball-hof-XXXXXX)"
chmod 755 "$WORK"
HOF_PIDS=()
PG_DIR=""
fail() {
  echo "FAIL: $*" >&2
  for f in "$WORK"/hof-*.log; do [ -f "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}
cleanup() {
  local p
  for p in "${HOF_PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  [ -n "$PG_DIR" ] && pg_stop
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_hof NAME DB [OPTION...]: starts a server; sets HOF_URL and HOF_PID.
start_hof() {
  local name="$1" db="$2"
  shift 2
  "$HOF" --listen 127.0.0.1:0 --db "$db" "$@" >"$WORK/hof-$name.log" 2>&1 &
  HOF_PID=$!
  HOF_PIDS+=("$HOF_PID")
  local i
  for i in $(seq 1 300); do
    HOF_URL="$(grep -o 'http://127.0.0.1:[0-9]*' "$WORK/hof-$name.log" || true)"
    [ -n "$HOF_URL" ] && return 0
    kill -0 "$HOF_PID" 2>/dev/null || fail "$name: the server ended at start"
    sleep 0.1
  done
  fail "$name: the server did not start listening"
}

# http METHOD PATH [curl options...]: prints "STATUS BODY" (the body on one line).
http() {
  local method="$1" path="$2"
  shift 2
  curl -s -m 30 -X "$method" -o "$WORK/body" -w '%{http_code}' "$@" "$HOF_URL$path" >"$WORK/status" || echo 000 >"$WORK/status"
  echo "$(cat "$WORK/status") $(tr '\n' ' ' <"$WORK/body")"
}
# post_file FILE: POST /api/replays with the file's bytes.
post_file() { http POST /api/replays -H 'Content-Type: application/octet-stream' --data-binary "@$1"; }
json() { python3 -c 'import json,sys; d=json.load(sys.stdin); print(eval(sys.argv[1], {"d": d}))' "$1"; }

# A PostgreSQL cluster in the scratch folder on its own socket, run by an unprivileged user when
# the test runs as root. Sets PG_URL.
pg_start() {
  local bin
  bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
  [ -x "$bin/initdb" ] || fail "PostgreSQL is not installed"
  PG_DIR="$WORK/pg"
  mkdir -p "$PG_DIR"
  PG_AS=()
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody "$PG_DIR"
    PG_AS=(runuser -u nobody --)
  fi
  PG_BIN="$bin"
  "${PG_AS[@]}" "$bin/initdb" -D "$PG_DIR/data" -U hof -A trust -E UTF8 --no-locale >"$WORK/pg-init.log" 2>&1 \
    || { cat "$WORK/pg-init.log" >&2; fail "initdb"; }
  "${PG_AS[@]}" "$bin/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$PG_DIR' -c fsync=on" start >/dev/null \
    || { cat "$PG_DIR/log" >&2; fail "pg_ctl start"; }
  PG_URL="postgresql://hof@/postgres?host=$PG_DIR"
}
pg_stop() {
  "${PG_AS[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  PG_DIR=""
}
