#!/usr/bin/env bash
# wynball-hof as a host meets it on the internet, on loopback (visitors are 127.0.0.X, which Linux
# routes to loopback): SIGTERM with uploads in flight, idle and slow connections filling the
# server, slow senders answered 408, a visitor's budget of verifier turns, the visitor's address
# taken from a trusted proxy's header only, and the server behind a real nginx with TLS.
source "$(dirname "$0")/lib.bash" "$@"
[ -x "$LOAD" ] || fail "$LOAD is not built (WYNBALL_BENCH)"
for v in $(seq 1 16); do "$LOAD" --make-variant "$v" "SPIELER NUMMER" "$WORK/v$v.wvr"; done
hostport() { local hp="${HOF_URL#http://}"; HOST="${hp%:*}"; PORT="${hp##*:}"; }

# SIGTERM while twelve uploads are being verified, and one is still being sent: every one is
# answered, the server ends with status 0 within its deadline, and the log says so.
start_hof stop "$WORK/stop.sqlite" --rate 0 --queue-per-address 0 --verify-threads 1 --stop-time 10
hostport
python3 - "$HOST" "$PORT" "$HOF_PID" "$WORK" <<'PY' || fail "SIGTERM with uploads in flight"
import os, signal, socket, sys, time
host, port, pid, work = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
def request(i):
    body = open(f"{work}/v{i}.wvr", "rb").read()
    return (b"POST /api/replays HTTP/1.1\r\nHost: x\r\nContent-Type: application/octet-stream\r\n"
            b"Content-Length: %d\r\n\r\n" % len(body)) + body
conns = []
for i in range(1, 13):
    s = socket.create_connection((host, port), timeout=20)
    s.sendall(request(i))
    conns.append(s)
late = socket.create_connection((host, port), timeout=20)
r = request(13)
late.sendall(r[:60])
os.kill(pid, signal.SIGTERM)
time.sleep(0.3)
late.sendall(r[60:])
conns.append(late)
try:
    socket.create_connection((host, port), timeout=2).close()
    refused = False
except OSError:
    refused = True
statuses = []
for s in conns:
    data = b""
    while True:
        chunk = s.recv(65536)
        if not chunk: break
        data += chunk
    statuses.append(data.split(b"\r\n")[0].decode())
    assert b"Connection: close" in data, data[:300]
assert all(st == "HTTP/1.1 201 Created" for st in statuses), statuses
assert refused, "a new connection was taken after SIGTERM"
print(f"SIGTERM: all {len(statuses)} uploads in flight answered 201")
PY
timeout 15 tail --pid="$HOF_PID" -f /dev/null || fail "the server did not end within its deadline"
wait "$HOF_PID" || fail "the server did not end with status 0 after SIGTERM"
grep -q 'SIGTERM: stopping' "$WORK/hof-stop.log" && grep -q 'stopped: every answer sent' "$WORK/hof-stop.log" \
  || fail "the log does not tell the stop"
[ "$(grep -c ' POST /api/replays 201 ' "$WORK/hof-stop.log")" = 13 ] || fail "the log does not hold a line per request"

# Idle and slow connections from 40 addresses fill the server; a well-behaved visitor still gets
# every answer, the idle ones give way, and a slow sender is answered 408.
start_hof flood "$WORK/flood.sqlite" --rate 0 --read-rate 0 --max-connections 100 --max-per-address 8 --request-time 4
hostport
python3 - "$HOST" "$PORT" <<'PY' || fail "connection flood"
import socket, sys, time, urllib.request
host, port = sys.argv[1], int(sys.argv[2])
def conn(source):
    s = socket.socket()
    s.bind((source, 0))
    s.settimeout(10)
    s.connect((host, port))
    return s
idle = []
for a in range(40):
    for _ in range(10):  # beyond the 8 per address: the address's own oldest gives way
        try:
            idle.append(conn(f"127.0.1.{a + 1}"))
        except OSError:
            pass
slow = conn("127.0.2.1")
slow.sendall(b"POST /api/replays HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nab")
answered = 0
for i in range(126):
    c = conn("127.0.3.1")
    c.sendall(b"GET /api/scores HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n")
    data = b""
    while True:
        chunk = c.recv(65536)
        if not chunk: break
        data += chunk
    answered += data.startswith(b"HTTP/1.1 200 ")
    idle.append(conn(f"127.0.1.{i % 40 + 1}"))  # the flood goes on
assert answered == 126, f"{answered} of 126 answered"
slow.settimeout(10)
line = slow.recv(4096).split(b"\r\n")[0]
assert line == b"HTTP/1.1 408 Request Timeout", line
print(f"flood: 126 of 126 answered beside {len(idle)} idle connections; a slow sender got 408")
PY
grep -q 'dropped.*made room for a new connection' "$WORK/hof-flood.log" || fail "the log does not tell dropped connections"
grep -q 'refused 408' "$WORK/hof-flood.log" || fail "the log does not tell the 408"
kill "$HOF_PID"; wait "$HOF_PID" || true

# A visitor's turns at the verifier: beyond its queue, 429 at once, while another address is
# served; behind a trusted proxy the header names the visitor, from anyone else it is ignored.
start_hof proxy "$WORK/proxy.sqlite" --rate 2 --burst 2 --trusted-proxy 127.0.0.1
post_as() { http POST /api/replays -H 'Content-Type: application/octet-stream' --data-binary "@$WORK/$1" "${@:2}"; }
[ "$(post_as v1.wvr -H 'X-Forwarded-For: 198.51.100.1' | cut -d' ' -f1)" = 201 ] || fail "proxy: first upload"
[ "$(post_as v2.wvr -H 'X-Forwarded-For: 198.51.100.1' | cut -d' ' -f1)" = 201 ] || fail "proxy: second upload"
[ "$(post_as v3.wvr -H 'X-Forwarded-For: 198.51.100.1' | cut -d' ' -f1)" = 429 ] || fail "proxy: the visitor's third upload"
[ "$(post_as v3.wvr -H 'Forwarded: for="[2001:db8:1:2::7]"' | cut -d' ' -f1)" = 201 ] || fail "proxy: another visitor"
[ "$(post_as v4.wvr -H 'X-Forwarded-For: 198.51.100.1, 198.51.100.9' | cut -d' ' -f1)" = 201 ] \
  || fail "proxy: the proxy's own entry counts, not what the visitor wrote before it"
# Not from the proxy: the header is the visitor's own word and ignored.
[ "$(post_as v5.wvr -H 'X-Forwarded-For: 198.51.100.50' --interface 127.0.0.5 | cut -d' ' -f1)" = 201 ] || fail "proxy: 127.0.0.5"
[ "$(post_as v6.wvr -H 'X-Forwarded-For: 198.51.100.51' --interface 127.0.0.5 | cut -d' ' -f1)" = 201 ] || fail "proxy: 127.0.0.5 again"
[ "$(post_as v7.wvr -H 'X-Forwarded-For: 198.51.100.52' --interface 127.0.0.5 | cut -d' ' -f1)" = 429 ] \
  || fail "a header from an untrusted peer named the visitor"
grep -q '^[^ ]* 2001:db8:1:2::7 via 127.0.0.1 POST /api/replays 201 ' "$WORK/hof-proxy.log" || fail "the log does not name the visitor"
kill "$HOF_PID"; wait "$HOF_PID" || true

# Behind Debian's nginx with TLS (a self-signed certificate), as README shows.
NGINX=/usr/sbin/nginx
[ -x "$NGINX" ] || fail "nginx is not installed"
start_hof tls "$WORK/tls.sqlite" --rate 2 --burst 2 --trusted-proxy 127.0.0.1
NG="$WORK/nginx"
mkdir -p "$NG/tmp"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=localhost" -addext "subjectAltName=DNS:localhost" \
  -keyout "$NG/key.pem" -out "$NG/cert.pem" 2>/dev/null || fail "openssl"
TLS_PORT="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
sed -e "s|@PORT@|$TLS_PORT|; s|@DIR@|$NG|g; s|@UPSTREAM@|${HOF_URL#http://}|" "$HERE/nginx.conf.in" >"$NG/nginx.conf"
NG_AS=()
if [ "$(id -u)" -eq 0 ]; then chown -R nobody "$NG"; NG_AS=(runuser -u nobody --); fi
"${NG_AS[@]}" "$NGINX" -p "$NG" -c "$NG/nginx.conf" -e "$NG/error.log" 2>"$NG/start.log" || { cat "$NG/start.log" "$NG/error.log" >&2; fail "nginx"; }
NGINX_PID=""
for i in $(seq 1 50); do NGINX_PID="$(cat "$NG/nginx.pid" 2>/dev/null || true)"; [ -n "$NGINX_PID" ] && break; sleep 0.1; done
HOF_PIDS+=("$NGINX_PID")
tls_post() {
  curl -s -m 30 --cacert "$NG/cert.pem" --interface "$1" -o /dev/null -w '%{http_code}' -X POST \
    -H 'X-Forwarded-For: 6.6.6.6' -H 'Content-Type: application/octet-stream' --data-binary "@$WORK/$2" \
    "https://localhost:$TLS_PORT/api/replays"
}
[ "$(tls_post 127.0.0.2 v8.wvr)" = 201 ] || fail "TLS: upload"
[ "$(tls_post 127.0.0.2 v9.wvr)" = 201 ] || fail "TLS: second upload"
[ "$(tls_post 127.0.0.2 v10.wvr)" = 429 ] || fail "TLS: the visitor's own limit"
[ "$(tls_post 127.0.0.3 v10.wvr)" = 201 ] || fail "TLS: another visitor shares no limit with the first"
[ "$(curl -s -m 30 --cacert "$NG/cert.pem" "https://localhost:$TLS_PORT/api/scores?board=unranked" | json 'd["total"]')" = 3 ] \
  || fail "TLS: the board"
grep -q '^[^ ]* 127.0.0.3 via 127.0.0.1 POST /api/replays 201 ' "$WORK/hof-tls.log" || fail "TLS: the log does not name the visitor"
grep -q ' 6.6.6.6 ' "$WORK/hof-tls.log" && fail "TLS: a visitor's own X-Forwarded-For was believed"
kill "$NGINX_PID"
echo "wynball-hof limits, stop and proxy: ok"
