#!/usr/bin/env bash
# Builds the libraries the browser version links (zlib, freetype, SDL2, SDL2_ttf, SDL2_mixer with
# WAV and OGG) with Debian's emscripten from Debian's own source packages, once, into a prefix
# keyed by a version stamp. Emscripten's ports download from the internet and are never used.
# Usage: tools/browser/deps.sh PREFIX   (prints nothing more once PREFIX/.stamp matches)
set -euo pipefail
prefix="$1"
# Raise when the list, the versions or the options below change: a new stamp builds a new prefix.
stamp="bookworm-1 sdl2 freetype zlib sdl2-ttf sdl2-mixer(wav,ogg-stb) emscripten-$(emcc -dumpversion)"
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$stamp" ]; then exit 0; fi

jobs="${WV_JOBS:-$(nproc)}"
work="$prefix.work"
rm -rf "$prefix" "$work"
mkdir -p "$prefix"
"$(dirname "${BASH_SOURCE[0]}")/../debian_sources.sh" "$work" zlib freetype libsdl2 libsdl2-ttf libsdl2-mixer
cd "$work/src"

# Emscripten's optimiser (every link at -O2, the configure checks' too) needs Debian's acorn.
export NODE_PATH=/usr/share/nodejs
cflags="-O2 -ffp-contract=off"
# The optimisation comes with the Release configuration only, so the configure checks link
# without the optimiser and run quickly.
common=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix"
  -DCMAKE_FIND_ROOT_PATH="$prefix" -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="-ffp-contract=off")

# Builds and installs one configured library; its log is shown when that fails.
build() {
  cmake --build "$1/build" -j"$jobs" >"$1/build.log" 2>&1 && cmake --install "$1/build" >>"$1/build.log" 2>&1 \
    || { tail -n 40 "$1/build.log" >&2; echo "error: building $1 for the browser failed" >&2; exit 1; }
}

echo "-- zlib"
# zlib's CMake build fails on Debian's tarball; its own configure works.
(cd zlib && CFLAGS="$cflags" emconfigure ./configure --static --prefix="$prefix" >/dev/null \
  && emmake make -j"$jobs" libz.a >/dev/null && emmake make install >/dev/null) \
  || { echo "error: building zlib for the browser failed" >&2; exit 1; }

echo "-- freetype"
emcmake cmake -S freetype -B freetype/build "${common[@]}" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON \
  -DZLIB_LIBRARY="$prefix/lib/libz.a" -DZLIB_INCLUDE_DIR="$prefix/include" >/dev/null
build freetype

echo "-- SDL2"
emcmake cmake -S libsdl2 -B libsdl2/build "${common[@]}" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
  -DSDL_THREADS=OFF >/dev/null
build libsdl2

# Emscripten's sysroot carries an SDL2Config.cmake that stands for its download-only port: point
# the other libraries at the SDL2 just built.
sdl=(-DSDL2_DIR="$prefix/lib/cmake/SDL2")
echo "-- SDL2_ttf"
emcmake cmake -S libsdl2-ttf -B libsdl2-ttf/build "${common[@]}" "${sdl[@]}" -DSDL2TTF_VENDORED=OFF \
  -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" \
  -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2" >/dev/null
build libsdl2-ttf

echo "-- SDL2_mixer"
emcmake cmake -S libsdl2-mixer -B libsdl2-mixer/build "${common[@]}" "${sdl[@]}" -DSDL2MIXER_VENDORED=OFF \
  -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF \
  -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON >/dev/null
build libsdl2-mixer

echo "$stamp" > "$prefix/.stamp"
rm -rf "$work"
