#!/usr/bin/env bash
# Composing playing frames in the browser against the native program, in the same run on the
# same machine: the native frame benchmark's scene near the ground (BM_FrameNearGround) and the
# browser version's bench page with the same scene and drawing code. Prints both times per
# frame and their ratio, and each side's frame against its own copy of the back surface.
# Needs ./browser's build and the native benchmarks (cmake --preset release -DWYNBALL_BENCH=ON).
#   tools/browser/bench.sh
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build"
[ -f "$build/browser/bench.html" ] || { echo "error: no browser build: run ./browser first" >&2; exit 1; }
[ -x "$build/release/wynball_bench" ] || { echo "error: no build/release/wynball_bench" >&2; exit 1; }
bash "$root/tests/browser/run.sh" --modules-only
work="$(mktemp -d)"
server=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
node "$root/tools/browser/serve.js" "$build/browser" 0 >"$work/serve.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q http "$work/serve.log" && break; sleep 0.1; done
url="$(grep -o 'http://[0-9.:]*' "$work/serve.log")"

# Native and browser one after the other, twice, so that a change of load weighs on both.
native=() web=()
for run in 1 2; do
  "$build/release/wynball_bench" --benchmark_filter='^BM_(SurfaceCopy|FrameNearGround)$' \
    --benchmark_min_time=1 --benchmark_format=json >"$work/native.json" 2>/dev/null
  native+=("$(node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1])).benchmarks;
    const ms = (n) => { const b = r.find((x) => x.name === n); return b.cpu_time * {ns: 1e-6, us: 1e-3, ms: 1}[b.time_unit]; };
    console.log(ms("BM_FrameNearGround"), ms("BM_SurfaceCopy"));' "$work/native.json")")
  web+=("$(node "$build/browser-test/bench.mjs" "$url" | node -e '
    const r = JSON.parse(require("fs").readFileSync(0)); console.log(r.frameMs, r.copyMs);')")
done
for run in 0 1; do
  read -r nf nc <<<"${native[$run]}"
  read -r wf wc <<<"${web[$run]}"
  node -e '
    const [nf, nc, wf, wc] = process.argv.slice(1).map(Number);
    console.log(`frame near the ground: browser ${wf.toFixed(3)} ms, native ${nf.toFixed(3)} ms, ` +
      `browser/native ${(wf / nf).toFixed(2)}; frame/copy: browser ${(wf / wc).toFixed(1)}, native ${(nf / nc).toFixed(1)}`);
  ' "$nf" "$nc" "$wf" "$wc"
done
