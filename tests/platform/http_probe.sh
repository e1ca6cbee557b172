#!/usr/bin/env bash
# The hall of fame's HTTP transport against a small server on loopback: answers, the Retry-After
# header, a chunked body, no redirect followed, an answer too large, a refused connection and the
# total timeout, as the game's client reads them.
#   tests/platform/http_probe.sh PROBE [RUNNER]
# PROBE: wynball_http_probe(.exe) from tests/platform; RUNNER: e.g. "wine" for the Windows build.
set -euo pipefail
probe="$1"
runner="${2:-}"
here="$(cd "$(dirname "$0")" && pwd)"
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
python3 "$here/http_server.py" "$port" &
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port), 0.2)" 2>/dev/null && break
  sleep 0.1
done
fails=0
check() {  # check URL EXPECTED-LINE... (extra probe arguments in PROBE_ARGS)
  local url="$1"; shift
  local out
  out="$($runner "$probe" "$url" ${PROBE_ARGS:-} 2>&1 | tr -d '\r')"
  for want in "$@"; do
    grep -q -x -F -- "$want" <<<"$out" || { echo "FAIL $url: no line '$want' in:"; echo "$out"; fails=$((fails + 1)); }
  done
}
base="http://127.0.0.1:$port"
check "$base/ok/api/replays" "status 201" "timed-out 0" "error "
check "$base/busy" "status 429" "retry-after 17" "body 2 {}"
check "$base/chunked" "status 200" "body 6 abcdef"
check "$base/redirect" "status 302" "body 0 "
check "$base/big" "status 0" "error the answer is larger than 65536 bytes"
PROBE_ARGS="500 1000" check "$base/slow" "status 0" "timed-out 1"
kill "$server" 2>/dev/null || true
wait "$server" 2>/dev/null || true
check "$base/ok" "status 0" "timed-out 0"
[ "$fails" = 0 ] && echo "http probe: all answers as expected"
exit "$fails"
