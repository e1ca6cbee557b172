#!/usr/bin/env bash
# Builds the libraries the Windows game links (SDL2, freetype, SDL2_ttf, SDL2_mixer with WAV and
# OGG) with Debian's mingw-w64 from Debian's own source packages, once, into a prefix keyed by a
# version stamp. zlib is Debian's mingw-w64 build (libz-mingw-w64-dev). SDL2, SDL2_ttf and
# SDL2_mixer become the three DLLs that travel beside the game; freetype is linked into SDL2_ttf.
# Usage: tools/windows/deps.sh PREFIX   (prints nothing more once PREFIX/.stamp matches)
set -euo pipefail
prefix="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
toolchain="$here/toolchain.cmake"
# Raise when the list, the versions or the options below change: a new stamp builds a new prefix.
stamp="bookworm-1 sdl2 freetype sdl2-ttf sdl2-mixer(wav,ogg-stb) nlohmann-json $(x86_64-w64-mingw32-gcc-posix -dumpversion)"
if [ -f "$prefix/.stamp" ] && [ "$(cat "$prefix/.stamp")" = "$stamp" ]; then exit 0; fi

jobs="${WV_JOBS:-$(nproc)}"
work="$prefix.work"
rm -rf "$prefix" "$work"
mkdir -p "$prefix"
"$(dirname "${BASH_SOURCE[0]}")/../debian_sources.sh" "$work" freetype libsdl2 libsdl2-ttf libsdl2-mixer
cd "$work/src"

# The libraries keep floating point as written, like the game; the DLLs carry their own copy of
# the compiler's runtime, so nothing but Windows' own DLLs is needed beside them.
common=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
  -DCMAKE_PREFIX_PATH="$prefix" -DWYNBALL_WINDOWS_PREFIX="$prefix" -DCMAKE_C_FLAGS="-ffp-contract=off"
  -DCMAKE_SHARED_LINKER_FLAGS="-static-libgcc")

# Builds and installs one configured library; its log is shown when that fails.
build() {
  cmake --build "$1/build" -j"$jobs" >"$1/build.log" 2>&1 && cmake --install "$1/build" >>"$1/build.log" 2>&1 \
    || { tail -n 40 "$1/build.log" >&2; echo "error: building $1 for Windows failed" >&2; exit 1; }
}
configure() {
  local dir="$1"; shift
  cmake -S "$dir" -B "$dir/build" "${common[@]}" "$@" >"$dir/configure.log" 2>&1 \
    || { tail -n 40 "$dir/configure.log" >&2; echo "error: configuring $dir for Windows failed" >&2; exit 1; }
}

echo "-- freetype"
# Without zlib: freetype then reads compressed fonts with its own inflater; the game's font is
# a plain TrueType file.
configure freetype -DBUILD_SHARED_LIBS=OFF -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
build freetype

echo "-- SDL2"
configure libsdl2 -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF
build libsdl2

sdl=(-DSDL2_DIR="$prefix/lib/cmake/SDL2" -DBUILD_SHARED_LIBS=ON)
echo "-- SDL2_ttf"
configure libsdl2-ttf "${sdl[@]}" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF -DSDL2TTF_SAMPLES=OFF \
  -DFREETYPE_LIBRARY="$prefix/lib/libfreetype.a" -DFREETYPE_INCLUDE_DIRS="$prefix/include/freetype2"
build libsdl2-ttf

echo "-- SDL2_mixer"
configure libsdl2-mixer "${sdl[@]}" -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
  -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF \
  -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_WAVE=ON
build libsdl2-mixer

# nlohmann's JSON is headers only: the build machine's copy, with its CMake package, in the
# prefix where the cross build looks for packages.
mkdir -p "$prefix/share/cmake"
ln -s /usr/include/nlohmann "$prefix/include/nlohmann"
cp -r /usr/share/cmake/nlohmann_json "$prefix/share/cmake/"

echo "$stamp" > "$prefix/.stamp"
rm -rf "$work"
