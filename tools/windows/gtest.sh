#!/usr/bin/env bash
# Builds GoogleTest for the Windows unit tests with Debian's mingw-w64 from the source that the
# googletest package installs (/usr/src/googletest), once, into a prefix keyed by its version.
# Usage: tools/windows/gtest.sh PREFIX
set -euo pipefail
prefix="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
stamp="googletest-$(dpkg-query -W -f='${Version}' googletest) $(x86_64-w64-mingw32-gcc-posix -dumpversion)"
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$stamp" ]; then exit 0; fi
work="$prefix.work"
rm -rf "$prefix" "$work"
mkdir -p "$work"
cmake -S /usr/src/googletest -B "$work" -DCMAKE_TOOLCHAIN_FILE="$here/toolchain.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF \
  -DCMAKE_CXX_FLAGS="-ffp-contract=off" >"$work/configure.log" 2>&1 \
  && cmake --build "$work" -j"${WV_JOBS:-$(nproc)}" >"$work/build.log" 2>&1 \
  && cmake --install "$work" >>"$work/build.log" 2>&1 \
  || { tail -n 40 "$work"/*.log >&2; echo "error: building GoogleTest for Windows failed" >&2; exit 1; }
echo "$stamp" > "$prefix/.stamp"
rm -rf "$work"
