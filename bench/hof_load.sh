#!/usr/bin/env bash
# The hall-of-fame server under load on loopback, bounded in count and time, every phase beside the
# others in one run (the server behind a trusted proxy's header, each client a visitor of its own):
#   1. as fast as 50 clients can send (each sends its next recording when it has its answer):
#      verified submissions per second against the verifier's own rate (cores / time per round);
#   2. 50 clients sending at a steady total rate below that (by default half the verifier's rate):
#      the latency a player sees when the server is busy but not overrun;
#   3. the same while under attack: 1100 idle connections and 100 slow senders from 40 other
#      addresses filling the server's connection slots, and 20 addresses sending costly
#      recordings (long pauses that the verifier refuses) back to back.
# Usage: bench/hof_load.sh [BUILD_DIR] [sqlite|postgresql]   (default build/release, sqlite)
set -euo pipefail
BUILD="$(cd "${1:-build/release}" && pwd)"
KIND="${2:-sqlite}"
source "$(dirname "$0")/../tests/hof/lib.bash" "$BUILD/wynball-hof" "$BUILD"
DB="sqlite:$WORK/bench.sqlite"
if [ "$KIND" = postgresql ]; then
  pg_start
  DB="$PG_URL"
fi
start_hof bench "$DB" --rate 0 --trusted-proxy 127.0.0.1
echo "== $KIND, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- 1. 50 clients, each as fast as it gets answers (at most 1500 recordings, 30 s)"
"$LOAD" --url "$HOF_URL" --forwarded --clients 50 --count 1500 --seconds 30
rate="$("$LOAD" --verifier-rate)"
paced="$(python3 -c "print(round(float('$rate') * ${WV_HOF_PACE:-0.5}, 1))")"
count="$(python3 -c "print(int($paced * 20))")"
echo "-- 2. 50 clients sending $paced recordings/s in all (at most 20 s)"
"$LOAD" --url "$HOF_URL" --forwarded --clients 50 --count "$count" --seconds 30 --rate "$paced"

echo "-- 3. the same beside 1100 idle connections, 100 slow senders and 20 addresses sending costly recordings"
hostport="${HOF_URL#http://}"
python3 - "${hostport%:*}" "${hostport##*:}" 32 >"$WORK/flood.log" 2>&1 <<'PY' &
# Idle connections from 40 addresses, opened again as the server drops them, and slow senders
# that dribble a header, for the given seconds.
import selectors, socket, sys, time
host, port, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
end = time.time() + seconds
def open_one(source):
    s = socket.socket()
    s.setblocking(False)
    s.bind((source, 0))
    try:
        s.connect((host, port))
    except BlockingIOError:
        pass
    return s
idle = {}
slow = {}
opened = 0
while time.time() < end:
    for k in range(1100):
        s = idle.get(k)
        if s is None or s.fileno() < 0:
            idle[k] = open_one(f"127.0.1.{k % 40 + 1}")
            opened += 1
    for k in range(100):
        s = slow.get(k)
        try:
            if s is None:
                raise OSError
            s.send(b"X-a: b\r\n" if k in slow and getattr(s, "started", False) else b"POST /api/replays HTTP/1.1\r\nHost: x\r\n")
            s.started = True
        except (OSError, AttributeError):
            try:
                s and s.close()
            except Exception:
                pass
            slow[k] = open_one(f"127.0.2.{k % 40 + 1}")
            opened += 1
    # Find the connections the server closed.
    for k, s in list(idle.items()):
        try:
            if s.recv(1, socket.MSG_PEEK) == b"":
                s.close()
                del idle[k]
        except BlockingIOError:
            pass
        except OSError:
            s.close()
            del idle[k]
    time.sleep(0.5)
print(f"flood: {opened} connections opened in {seconds:.0f} s")
PY
flood=$!
# The costly recordings are made before they are sent (a few seconds).
"$LOAD" --url "$HOF_URL" --forwarded --visitors 10.66 --costly 250000 --clients 20 --count 600 --seconds 30 \
  >"$WORK/costly.log" 2>&1 &
costly=$!
sleep 8
"$LOAD" --url "$HOF_URL" --forwarded --clients 50 --count "$count" --seconds 30 --rate "$paced"
wait "$costly" || true
wait "$flood" || true
sed -n 's/^server: /attackers (costly): /p; s/^answers: /attackers (costly) answers: /p' "$WORK/costly.log"
cat "$WORK/flood.log"
echo "server log: $(grep -c ' refused 429' "$WORK/hof-bench.log") refusals 429, $(grep -c 'dropped' "$WORK/hof-bench.log") dropped connections, $(grep -c 'refused 408' "$WORK/hof-bench.log") answered 408"
