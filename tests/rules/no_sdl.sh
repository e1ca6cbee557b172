#!/usr/bin/env bash
# The rules library and a program built from it alone carry nothing of SDL: no shared SDL library
# among the program's dependencies and no SDL symbol, defined or wanted, in either.
# Usage: no_sdl.sh PROGRAM LIBRARY
set -euo pipefail
program="$1" library="$2"
fail=0
if ldd "$program" | grep -i 'sdl'; then
  echo "FAIL: $program loads an SDL library"; fail=1
fi
for file in "$program" "$library"; do
  if nm -C "$file" 2>/dev/null | grep -E '\bSDL_|\bMix_|\bTTF_'; then
    echo "FAIL: $file holds SDL symbols"; fail=1
  fi
  # Nothing of the media layer either (the display, picture list, sound and input classes).
  if nm -C "$file" 2>/dev/null | grep -E ' U .*wv::(TDXDraw|TDXImageList|TDXSound|TDXWaveList|TDXInput|TSurface)\b'; then
    echo "FAIL: $file needs the media layer"; fail=1
  fi
done
[ "$fail" = 0 ] && echo "ok: no SDL and no media layer in the rules"
exit "$fail"
