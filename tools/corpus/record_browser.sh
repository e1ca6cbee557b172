#!/usr/bin/env bash
# Records whole rounds of the browser version (./browser's build in build/browser) for the corpus:
# the page served on loopback, played in Debian's headless Chromium by record_browser.mjs.
#   tools/corpus/record_browser.sh [--stress] NAME [ROUNDS [OUTDIR]]    (OUTDIR: tests/corpus)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
stress=""
[ "${1:-}" = --stress ] && { stress=1; shift; }
[ $# -ge 1 ] || { sed -n '2,4p' "$0" >&2; exit 2; }
name="$1" rounds="${2:-1}" out="${3:-$root/tests/corpus}"
mkdir -p "$out"
[ -f "$root/build/browser/index.html" ] || { echo "no browser build: run ./browser first" >&2; exit 2; }
# puppeteer-core, installed once from the hall of fame's lock file (as the browser tests do).
bash "$root/tests/browser/run.sh" --modules-only
modules="$root/build/browser-test"
cp "$root/tools/corpus/record_browser.mjs" "$modules/"

server="" load=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; [ -n "$load" ] && kill "$load" 2>/dev/null; true' EXIT
log="$(mktemp)"
node "$root/tools/browser/serve.js" "$root/build/browser" 0 >"$log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q http "$log" && break; sleep 0.1; done
url="$(grep -o 'http://[0-9.:]*' "$log")" || { echo "the page's server did not start" >&2; exit 1; }
if [ -n "$stress" ]; then
  stress-ng --cpu "$(nproc)" --quiet >/dev/null 2>&1 &
  load=$!
  export CORPUS_STRESS=1
fi
node "$modules/record_browser.mjs" "$url" "$(cd "$out" && pwd)" "$name" "$rounds"
