#!/usr/bin/env bash
# The browser version in Debian's headless Chromium (driven by puppeteer-core): see page.mjs.
# Needs ./browser's build in build/browser and the native release build (wynball, wynball_shot).
# puppeteer-core is installed once from the hall of fame's checked-in lock file.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v node >/dev/null || fail "node is not installed"
[ -x /usr/bin/chromium ] || fail "chromium is not installed"

modules="$build/browser-test"
lock="$root/tests/hof/browser/package-lock.json"
if ! cmp -s "$lock" "$modules/package-lock.json" || [ ! -d "$modules/node_modules" ]; then
  rm -rf "$modules"
  mkdir -p "$modules"
  cp "$root/tests/hof/browser/package.json" "$lock" "$modules/"
  (cd "$modules" && npm ci --no-audit --no-fund --ignore-scripts >"$modules/npm.log" 2>&1) \
    || { cat "$modules/npm.log" >&2; fail "npm ci"; }
fi
cp "$root/tests/browser/"*.mjs "$modules/"
[ "${1:-}" = --modules-only ] && exit 0
[ -f "$build/browser/index.html" ] || fail "no browser build: run ./browser first"
for p in wynball wynball_shot wynball-hof; do [ -x "$build/release/$p" ] || fail "no native $p in build/release"; done

work="$(mktemp -d)"
server="" hof=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null
  [ -n "$hof" ] && kill "$hof" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$build/release/wynball_shot" "$work" menu >/dev/null

node "$root/tools/browser/serve.js" "$build/browser" 0 >"$work/serve.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q http "$work/serve.log" && break; sleep 0.1; done
url="$(grep -o 'http://[0-9.:]*' "$work/serve.log")" || fail "the page's server did not start"
# The hall of fame serving the page at /play/.
"$build/release/wynball-hof" --listen 127.0.0.1:0 --db "$work/hof.sqlite" --rate 0 --play "$build/browser" \
  >"$work/hof.log" 2>&1 &
hof=$!
for _ in $(seq 100); do grep -q http "$work/hof.log" && break; sleep 0.1; done
hof_url="$(grep -o 'http://127.0.0.1:[0-9]*' "$work/hof.log")" || { cat "$work/hof.log"; fail "the hall of fame did not start"; }

HOME="$work" timeout 400 node "$modules/page.mjs" "$url" "$work" "$build/release/wynball" "$work/menu.png" \
  "$root/tests/unit/data/round.wvr" "$hof_url" || fail "the browser version"
cp -f "$work/browser-menu.png" "$build/browser-menu.png" 2>/dev/null || true
# Several tabs sharing the storage; a hidden tab; return visits, offline play and what the page
# says when something fails; phones and tablets.
HOME="$work" timeout 300 node "$modules/tabs.mjs" "$url" "$work" "$build/release/wynball" || fail "several tabs"
HOME="$work" timeout 200 node "$modules/hidden.mjs" "$url" "$work" "$build/release/wynball" || fail "a hidden tab"
HOME="$work" timeout 300 node "$modules/visits.mjs" "$build/browser" "$root/tools/browser/serve.js" "$work" \
  "$root/tests/unit/data/round.wvr" || fail "return visits, offline play and failures"
HOME="$work" timeout 200 node "$modules/touch.mjs" "$url" "$work" || fail "phones and tablets"
for shot in browser-paused browser-verdict browser-loading browser-phone-portrait browser-phone-round browser-phone-landscape \
  browser-phone-name browser-phone-help browser-tablet; do cp -f "$work/$shot.png" "$build/$shot.png" 2>/dev/null || true; done
