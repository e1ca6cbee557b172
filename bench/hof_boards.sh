#!/usr/bin/env bash
# The boards with a million rows, on loopback and bounded in time: readers of the first pages,
# of pages deep in a board (by key), of today's and this week's rows and of a row's own link, at a
# steady rate beside a steady write load of verified uploads; p50/p99 per kind of page.
#   bench/hof_boards.sh [BUILD_DIR] [ROWS] [sqlite|postgresql]   (default build/release, 1000000, sqlite)
# Environment: WV_READ_RATE (GETs per second in all, default 150), WV_WRITE_RATE (uploads per
# second, default 10), WV_SECONDS (default 20).
set -euo pipefail
BUILD="$(cd "${1:-build/release}" && pwd)"
ROWS="${2:-1000000}"
KIND="${3:-sqlite}"
source "$(dirname "$0")/../tests/hof/lib.bash" "$BUILD/wynball-hof" "$BUILD"
SECONDS_RUN="${WV_SECONDS:-20}"
DB="$WORK/boards.sqlite"

# The schema as the server makes it, then the rows straight into the database: scores 0 to 3999,
# dates over the last year, three in four rows ranked.
if [ "$KIND" = postgresql ]; then
  pg_start
  DB="$PG_URL"
fi
"$HOF" --listen 127.0.0.1:0 --db "$DB" >"$WORK/hof-schema.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do grep -q http:// "$WORK/hof-schema.log" && break; sleep 0.1; done
kill "$pid"; wait "$pid" || true
now_ms=$(($(date +%s) * 1000))
fill_start=$(date +%s)
if [ "$KIND" = postgresql ]; then
  PGHOST="$PG_DIR" "$PG_BIN/psql" -q -U hof -d postgres <<SQL
INSERT INTO results (board, name, score, code, created_ms, digest, session, played_ms, replay)
SELECT CASE WHEN i % 4 = 0 THEN 'unranked' ELSE 'ranked' END,
       'SPIELER ' || chr(65 + i % 26) || chr(65 + (i / 26) % 26) || chr(65 + (i / 676) % 26),
       floor(random() * 4000)::int, 'ABCDEFGHIJKLMNOP', $now_ms - floor(random() * 31536000000)::bigint, 'bench-' || i,
       CASE WHEN i % 4 = 0 THEN NULL ELSE 'bench-' || i END, 120000, '\\x00'::bytea
FROM generate_series(1, $ROWS) AS i;
UPDATE board_totals SET total = (SELECT COUNT(*) FROM results WHERE results.board = board_totals.board);
DELETE FROM board_scores;
INSERT INTO board_scores SELECT board, score, COUNT(*) FROM results GROUP BY board, score;
VACUUM ANALYZE;
SQL
else
sqlite3 "$DB" <<SQL
PRAGMA synchronous=OFF;
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < $ROWS)
INSERT INTO results (board, name, score, code, created_ms, digest, session, played_ms, replay)
SELECT CASE WHEN i % 4 = 0 THEN 'unranked' ELSE 'ranked' END,
       'SPIELER ' || char(65 + i % 26) || char(65 + (i / 26) % 26) || char(65 + (i / 676) % 26),
       abs(random()) % 4000, 'ABCDEFGHIJKLMNOP', $now_ms - abs(random()) % 31536000000, 'bench-' || i,
       CASE WHEN i % 4 = 0 THEN NULL ELSE 'bench-' || i END, 120000, x'00'
FROM c;
DELETE FROM board_totals;
INSERT INTO board_totals SELECT b, (SELECT COUNT(*) FROM results WHERE board = b)
  FROM (SELECT 'ranked' AS b UNION ALL SELECT 'unranked');
DELETE FROM board_scores;
INSERT INTO board_scores SELECT board, score, COUNT(*) FROM results GROUP BY board, score;
ANALYZE;
SQL
fi
echo "== $ROWS rows written in $(($(date +%s) - fill_start)) s; $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"

start_hof boards "$DB" --rate 0 --read-rate 0 --queue-per-address 0 --verify-share 0
python3 - "$WORK/paths" "$ROWS" <<'PY'
import random, sys
out, rows = open(sys.argv[1], "w"), int(sys.argv[2])
random.seed(7)
kinds = [
    ("/ first page", lambda: "/?board=ranked"),
    ("/api/scores first page", lambda: "/api/scores?board=ranked"),
    ("/ deep (by key)", lambda: f"/?board=ranked&after={random.randrange(4000)}.{random.randrange(1, rows)}"),
    ("/api/scores deep (by key)", lambda: f"/api/scores?board=unranked&per_page=100&after={random.randrange(4000)}.{random.randrange(1, rows)}"),
    ("/api/scores page 400", lambda: "/api/scores?board=ranked&page=400"),
    ("/ today", lambda: "/?board=ranked&period=today"),
    ("/api/scores this week", lambda: "/api/scores?board=ranked&period=week"),
    ("/ a row's own link", lambda: f"/?eintrag={random.randrange(1, rows)}"),
]
for i in range(20000):
    label, path = kinds[i % len(kinds)]
    out.write(f"{label}\t{path()}\n")
PY
read_rate="${WV_READ_RATE:-150}"
write_rate="${WV_WRITE_RATE:-10}"
echo "-- $write_rate uploads/s (10 clients) beside $read_rate GETs/s (20 clients), $SECONDS_RUN s"
"$LOAD" --url "$HOF_URL" --clients 10 --count "$((write_rate * SECONDS_RUN))" --seconds "$((SECONDS_RUN + 10))" \
  --rate "$write_rate" >"$WORK/writes.log" 2>&1 &
writer=$!
"$LOAD" --url "$HOF_URL" --get "$WORK/paths" --clients 20 --count "$((read_rate * SECONDS_RUN))" \
  --seconds "$((SECONDS_RUN + 10))" --rate "$read_rate"
wait "$writer"
sed -n 's/^/writes: /p' "$WORK/writes.log" | grep -v 'verifier:'
