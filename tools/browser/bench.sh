#!/usr/bin/env bash
# Composing playing frames in the browser against the native program, in the same run on the
# same machine, both in CPU time (the native benchmark's thread, the page's thread as Chromium
# counts it), so that the machine's load weighs on neither side: the native frame benchmark's
# scene near the ground (BM_FrameNearGround) and the browser version's bench page with the same
# scene and drawing code. Then what the page does beyond drawing: the frame shown (widened to 32
# bits, put into the WebGL texture, drawn) and the real page's whole frame during a round.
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

# Native and browser one after the other, twice.
for run in 1 2; do
  "$build/release/wynball_bench" --benchmark_filter='^BM_(SurfaceCopy|FrameNearGround)$' \
    --benchmark_min_time=1 --benchmark_format=json >"$work/native.json" 2>/dev/null
  node "$build/browser-test/bench.mjs" "$url" >"$work/web.json"
  node -e '
    const fs = require("fs");
    const r = JSON.parse(fs.readFileSync(process.argv[1])).benchmarks;
    const ms = (n) => { const b = r.find((x) => x.name === n); return b.cpu_time * {ns: 1e-6, us: 1e-3, ms: 1}[b.time_unit]; };
    const nf = ms("BM_FrameNearGround"), nc = ms("BM_SurfaceCopy");
    const w = JSON.parse(fs.readFileSync(process.argv[2]));
    const f = (x, d = 3) => x.toFixed(d);
    console.log(`frame near the ground (CPU): browser ${f(w.frame.cpuMs)} ms, native ${f(nf)} ms, ` +
      `browser/native ${f(w.frame.cpuMs / nf, 2)}; frame/copy: browser ${f(w.frame.cpuMs / w.copy.cpuMs, 1)}, ` +
      `native ${f(nf / nc, 1)}; browser wall-clock ${f(w.frame.wallMs)} ms`);
    console.log(`  widening the picture to 32 bits: ${f(w.widen.cpuMs)} ms by whole bytes, ${f(w.widenSdl.cpuMs)} ms by the conversion of SDL`);
    if (w.shown) console.log(`  the same frame shown on the canvas (drawn, uploaded as a 16-bit texture, drawn by WebGL): ` +
      `${f(w.shown.cpuMs)} ms CPU, ${f(w.shown.cpuMs / nf, 2)} x the native drawing`);
    console.log(`  the page in a round, all its thread does per frame: ${f(w.page.cpuMs)} ms CPU ` +
      `(${f(w.page.cpuMs / nf, 2)} x the native drawing) at ${f(w.page.fps, 1)} frames a second`);
  ' "$work/native.json" "$work/web.json"
done
