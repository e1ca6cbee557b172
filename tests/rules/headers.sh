#!/usr/bin/env bash
# Every header the rules' sources include, directly or not, stays off the screen: none of
# src/media and nothing of SDL.
# Usage: headers.sh COMPILER SOURCE_DIR SOURCE...
set -euo pipefail
compiler="$1" root="$2"
shift 2
fail=0
for src in "$@"; do
  deps="$("$compiler" -std=c++20 -MM -I"$root/src" "$src")"
  if grep -oE '[^ \\]*(/src/media/|SDL)[^ \\]*' <<<"$deps"; then
    echo "FAIL: $src includes the above"; fail=1
  fi
done
[ "$fail" = 0 ] && echo "ok: the rules' $# sources include nothing of the media layer or SDL"
exit "$fail"
