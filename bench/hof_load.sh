#!/usr/bin/env bash
# The hall-of-fame server under load on loopback, bounded in count and time:
#   1. as fast as 50 clients can send (each sends its next recording when it has its answer):
#      verified submissions per second against the verifier's own rate (cores / time per round);
#   2. 50 clients sending at a steady total rate below that (by default half the verifier's rate):
#      the latency a player sees when the server is busy but not overrun.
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
start_hof bench "$DB" --rate 0
echo "== $KIND, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "-- 50 clients, each as fast as it gets answers (at most 1500 recordings, 30 s)"
"$LOAD" --url "$HOF_URL" --clients 50 --count 1500 --seconds 30
rate="$("$LOAD" --verifier-rate)"
paced="$(python3 -c "print(round(float('$rate') * ${WV_HOF_PACE:-0.5}, 1))")"
echo "-- 50 clients sending $paced recordings/s in all (at most 20 s)"
"$LOAD" --url "$HOF_URL" --clients 50 --count "$(python3 -c "print(int($paced * 20))")" --seconds 30 --rate "$paced"
