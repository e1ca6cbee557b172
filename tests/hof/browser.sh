#!/usr/bin/env bash
# The boards page in headless Chromium (Debian's, driven by puppeteer-core): see browser/boards.mjs.
# puppeteer-core is installed once from the checked-in lock file into the build folder.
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

HOSTILE=$'<b>FETT</b> \'); DROP TABLE results;--\x07'
"$LOAD" --make "$HOSTILE" "$WORK/hostile.wvr"
"$LOAD" --make "BROWSER TEST" "$WORK/good.wvr"
printf 'no recording' >"$WORK/junk.wvr"
start_hof browser "$WORK/hof.sqlite" --rate 0
[ "$(post_file "$DATA/round.wvr" | cut -d' ' -f1)" = 201 ] || fail "seeding the board"
[ "$(post_file "$WORK/hostile.wvr" | cut -d' ' -f1)" = 201 ] || fail "seeding the hostile name"
HOME="$WORK" timeout 180 node "$MODULES/boards.mjs" "$HOF_URL" "$WORK/good.wvr" "$WORK/junk.wvr" "$HOSTILE" \
  "$BUILD/hof-boards.png" || fail "the boards page in the browser"
