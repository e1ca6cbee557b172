#!/usr/bin/env bash
# Records the desktop part of the corpus in tests/corpus again (or into OUTDIR), three rounds at a
# time on separate Xvfb displays: about half an hour. Each line below is one recording (or rounds
# in a row) as tools/corpus/record.sh makes it; the groups run one after the other, so that the
# rounds without load never run beside a stress-ng of another group. The browser's rounds come from
# tools/corpus/record_browser.sh.
#   tools/corpus/record_all.sh [OUTDIR]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/../../tests/corpus}"
mkdir -p "$out"
export CORPUS_NOTE="three recordings at a time"

group() {
  local pids=() line
  for line in "$@"; do
    # shellcheck disable=SC2086
    bash "$here/record.sh" $line "$out" >>"$out/record.log" 2>&1 &
    pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || echo "a recording of this group failed (see $out/record.log)" >&2; done
}

# Without load.
group "desktop-60hz-steady-1" "--hz 144 desktop-144hz-steady-1" "--hz 240 desktop-240hz-steady-1"
group "--hz 30 desktop-30hz-steady-1" "--hz 75 desktop-75hz-steady-1" \
  "--stalls --pauses --focus --modes desktop-60hz-mixed-1"
# stress-ng on every core.
group "--stress desktop-60hz-stress-steady-1" "--stress --stalls desktop-60hz-stress-stalls-1" \
  "--stress --pauses --focus desktop-60hz-stress-pauses-focus-1"
group "--stress --modes desktop-60hz-stress-modes-1" "--stress --credits desktop-60hz-stress-credits-1" \
  "--hz 30 --stress --stalls --pauses --focus --modes desktop-30hz-stress-mixed-1"
group "--hz 75 --stress --stalls --pauses --focus --modes desktop-75hz-stress-mixed-1" \
  "--hz 144 --stress --stalls desktop-144hz-stress-stalls-1" "--hz 240 --stress --stalls desktop-240hz-stress-stalls-1"
group "--stress --stalls --pauses --focus --modes --rounds 3 desktop-60hz-stress-mixed-row" \
  "--hz 144 --stress --stalls --pauses --focus --modes --rounds 2 desktop-144hz-stress-mixed-row" \
  "--hof --stress --stalls --pauses --rounds 2 ranked-60hz-stress-row"
group "--hz 240 --stress --stalls --pauses --focus --modes desktop-240hz-stress-mixed-1" \
  "--hof --hz 144 --stress --credits ranked-144hz-stress-credits-1" \
  "--hz 144 --stress --pauses --focus desktop-144hz-stress-pauses-focus-1"
