#!/usr/bin/env bash
# The web page's score-code checker, run by a real browser (headless Chromium): for a table of
# names and scores, the page's own script must give the codes `wynball --score-code` gives, say
# "gültig" for the right quoted code and "ungültig" for any other, and refuse names and scores
# the game cannot make.
set -euo pipefail
BIN="$1"
PAGE="$(cd "$(dirname "$0")/../../web" && pwd)/index.html"
WORK="$(mktemp -d /tmp/wynball-web-XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v chromium >/dev/null || fail "chromium is not installed"

# page QUERY: the checker's code and verdict after loading index.html?QUERY, as "CODE|VERDICT".
page() {
  local dom
  dom="$(timeout 60 chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$WORK/profile" --virtual-time-budget=3000 \
    --dump-dom "file://$PAGE?$1" 2>/dev/null)" || fail "chromium could not load the page ($1)"
  local code verdict
  code="$(grep -o 'id="sc-code">[^<]*<' <<<"$dom" | sed 's/.*>\(.*\)</\1/')"
  verdict="$(grep -o 'id="sc-verdict"[^>]*>[^<]*<' <<<"$dom" | sed 's/.*>\(.*\)</\1/')"
  echo "$code|$verdict"
}
urlencode() { python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$1"; }

# Names and scores: the worked example, short names (padded), spaces, the ends of the score range.
cases=(
  "ABCDEFGHIJKLMNOP|1234"
  "FLINKE HEXE|130"
  "ANNA|205"
  "LEER|0"
  "ZZZZZZZZZZZZZZZZ|39720"
  " A B|1"
  "ABCD|-2147483648"
  "QUIRLIGER BESEN |2147483647"
)
for c in "${cases[@]}"; do
  name="${c%%|*}"
  score="${c##*|}"
  want="$("$BIN" --score-code "$name" "$score")"
  q="name=$(urlencode "$name")&score=$(urlencode "$score")"
  [ "$(page "$q")" = "$want|" ] || fail "\"$name\" $score: page says $(page "$q"), the game $want"
  [ "$(page "$q&code=$want")" = "$want|gültig" ] || fail "\"$name\" $score: the right code is not gültig"
  other="$("$BIN" --score-code "$name" "$((score == 2147483647 ? score - 1 : score + 1))")"
  [ "$(page "$q&code=$other")" = "$want|ungültig" ] || fail "\"$name\" $score: another score's code is not ungültig"
done

# What the game cannot make is refused: no code.
for q in "name=anna&score=10" "name=ABC&score=10" "name=ANNA&score=1.5" "name=ANNA&score=2147483648"; do
  got="$(page "$q")"
  [ "${got%%|*}" = "–" ] || fail "$q gave a code: $got"
  [ -n "${got#*|}" ] || fail "$q gave no message"
done
echo "web score-code checker: ok (${#cases[@]} names and scores)"
