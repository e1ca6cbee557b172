#!/usr/bin/env bash
# Records the desktop part of the corpus in tests/corpus again (or into OUTDIR), one recording at a
# time so that nothing but the recording's own stress-ng shares the machine with the game: about
# an hour. Each line below is one recording (or rounds in a row) as tools/corpus/record.sh makes
# it. The browser's rounds come from tools/corpus/record_browser.sh.
#   tools/corpus/record_all.sh [OUTDIR]
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/../../tests/corpus}"
mkdir -p "$out"
export CORPUS_NOTE="${CORPUS_NOTE:-one at a time}"

recordings=(
  # Without load.
  "desktop-60hz-steady-1" "--hz 30 desktop-30hz-steady-1" "--hz 75 desktop-75hz-steady-1"
  "--hz 144 desktop-144hz-steady-1" "--hz 240 desktop-240hz-steady-1"
  "--stalls --pauses --focus --modes desktop-60hz-mixed-1"
  "--screen 640x480 --hz 240 desktop-240hz-steady-640-1"
  # The round started right after the credits (25 frames a second) on a fast display.
  "--screen 640x480 --hz 240 --credits desktop-240hz-credits-640-1" "--hz 144 --credits desktop-144hz-credits-1"
  # stress-ng on every core.
  "--stress desktop-60hz-stress-steady-1" "--stress --stalls desktop-60hz-stress-stalls-1"
  "--stress --pauses --focus desktop-60hz-stress-pauses-focus-1" "--stress --modes desktop-60hz-stress-modes-1"
  "--stress --credits desktop-60hz-stress-credits-1"
  "--hz 30 --stress --stalls --pauses --focus --modes desktop-30hz-stress-mixed-1"
  "--hz 75 --stress --stalls --pauses --focus --modes desktop-75hz-stress-mixed-1"
  "--hz 144 --stress --stalls desktop-144hz-stress-stalls-1" "--hz 240 --stress --stalls desktop-240hz-stress-stalls-1"
  "--hz 144 --stress --pauses --focus desktop-144hz-stress-pauses-focus-1"
  "--hz 240 --stress --stalls --pauses --focus --modes desktop-240hz-stress-mixed-1"
  "--screen 640x480 --hz 144 --stress --stalls desktop-144hz-stress-stalls-640-1"
  "--stress --stalls --pauses --focus --modes --rounds 3 desktop-60hz-stress-mixed-row"
  "--hz 144 --stress --stalls --pauses --focus --modes --rounds 2 desktop-144hz-stress-mixed-row"
  # Ranked rounds through wynball-hof.
  "--hof --stress --stalls --pauses --rounds 2 ranked-60hz-stress-row"
  "--hof --hz 144 --stress --credits ranked-144hz-stress-credits-1"
  "--hof --hz 240 --stalls --pauses ranked-240hz-stalls-pauses-1"
)
status=0
for line in "${recordings[@]}"; do
  # shellcheck disable=SC2086
  bash "$here/record.sh" $line "$out" >>"$out/record.log" 2>&1 \
    || { echo "recording failed: $line (see $out/record.log)" >&2; status=1; }
done
exit $status
