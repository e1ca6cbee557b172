#!/usr/bin/env bash
# The rules' layers (src/common, src/scorecode, src/objects, src/rules) reach nothing above them:
# every header their sources include, directly or not, is their own or the system's, never SDL,
# the media layer or the game's folders (shell, drawing, cli, halloffame, hof, browser).
# Usage: headers.sh COMPILER SOURCE_DIR SOURCE...
set -euo pipefail
compiler="$1" root="$2"
shift 2
fail=0
for src in "$@"; do
  deps="$("$compiler" -std=c++20 -MM -I"$root/src" "$src")"
  if grep -oE '[^ \\]*(/src/(media|shell|drawing|cli|halloffame|hof|browser)/|SDL)[^ \\]*' <<<"$deps"; then
    echo "FAIL: $src includes the above"; fail=1
  fi
done
[ "$fail" = 0 ] && echo "ok: the rules' $# sources include nothing above their layers"
exit "$fail"
