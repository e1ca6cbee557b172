#!/usr/bin/env bash
# The boards page in headless Chromium (Debian's, driven by puppeteer-core): see browser/boards.mjs.
# puppeteer-core is installed once from the checked-in lock file into the build folder. The watch
# links open the real browser version when it is built (build/browser, by ./browser, or the folder
# in WV_PLAY), otherwise a stand-in page that shows what it was handed.
source "$(dirname "$0")/lib.bash" "$@"
command -v node >/dev/null || fail "node is not installed"
[ -x /usr/bin/chromium ] || fail "chromium is not installed"
MODULES="$BUILD/hof-browser"
if ! cmp -s "$HERE/browser/package-lock.json" "$MODULES/package-lock.json" || [ ! -d "$MODULES/node_modules" ]; then
  rm -rf "$MODULES"
  mkdir -p "$MODULES"
  cp "$HERE/browser/package.json" "$HERE/browser/package-lock.json" "$MODULES/"
  (cd "$MODULES" && npm ci --no-audit --no-fund --ignore-scripts >"$MODULES/npm.log" 2>&1) \
    || { cat "$MODULES/npm.log" >&2; fail "npm ci"; }
fi
cp "$HERE/browser/boards.mjs" "$MODULES/"

PLAY="${WV_PLAY:-$(cd "$BUILD/.." && pwd)/browser}"
REAL=1
if [ ! -f "$PLAY/index.html" ]; then
  echo "build/browser is not built (./browser): the watch link opens a stand-in page" >&2
  REAL=0
  PLAY="$WORK/play"
  mkdir -p "$PLAY"
  printf '<!DOCTYPE html><p id="wait">…</p><script src="stand-in.js"></script>\n' >"$PLAY/index.html"
  cat >"$PLAY/stand-in.js" <<'JS'
const watch = JSON.parse(sessionStorage.getItem("wynball-watch") || "null");
const bytes = Uint8Array.from(atob(watch.data), (c) => c.charCodeAt(0));
const p = document.createElement("p");
p.id = "handed";
p.textContent = String.fromCharCode(...bytes.subarray(0, 8)) + " " + bytes.length + " bytes";
document.body.appendChild(p);
JS
fi

LETTERS=(- A B C D E F G H I J K L M N O P Q R S T U V W X Y Z)
for v in $(seq 1 25); do "$LOAD" --make-variant "$v" "SPIELER ${LETTERS[$v]}" "$WORK/v$v.wvr"; done
"$LOAD" --make-variant 999 "BROWSER TEST" "$WORK/good.wvr"
"$LOAD" --make "AB" "$WORK/badname.wvr"
printf 'no recording' >"$WORK/junk.wvr"
DB="$WORK/hof.sqlite"
start_hof seed "$DB" --rate 0
for v in $(seq 1 25); do [ "$(post_file "$WORK/v$v.wvr" | cut -d' ' -f1)" = 201 ] || fail "seeding the board"; done
kill "$HOF_PID"; wait "$HOF_PID" || true
# A row with a long name, as older versions of the server stored them.
sqlite3 "$DB" "INSERT INTO results (board, name, score, code, created_ms, digest, played_ms, replay)
  SELECT board, '$(printf 'LANGER NAME %.0s' $(seq 10))', 999, code, created_ms, 'old-long-name', played_ms, replay
  FROM results WHERE id = 1;
  UPDATE board_totals SET total = total + 1 WHERE board = 'unranked';
  INSERT INTO board_scores (board, score, n) VALUES ('unranked', 999, 1);"
start_hof browser "$DB" --rate 0 --play "$PLAY"
HOME="$WORK" timeout 240 node "$MODULES/boards.mjs" "$HOF_URL" "$WORK/good.wvr" "$WORK/badname.wvr" "$WORK/junk.wvr" \
  "$BUILD/hof-boards" "$REAL" || fail "the boards page in the browser"
