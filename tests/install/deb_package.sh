#!/usr/bin/env bash
# The Debian packages: cpack builds wynball-vezozozi_<version>_<arch>.deb with the libraries'
# packages found from the program plus the fonts and a General MIDI sound font, and
# wynball-hof_<version>_<arch>.deb with the server, its unit and man page and nothing of the screen;
# lintian finds nothing to complain about in either, and the game unpacked with dpkg-deb starts
# from an unrelated folder with its table in the player's data folder and its music found.
source "$(dirname "$0")/../e2e/lib.bash" "$@"
BUILD="$(cd "$BUILD" && pwd)"
version="$("$BIN" --version | awk '{print $NF}')"
arch="$(dpkg --print-architecture)"
deb="$WORK/pkg/wynball-vezozozi_${version}_$arch.deb"
(cd "$WORK" && cpack -G DEB -B "$WORK/pkg" --config "$BUILD/CPackConfig.cmake" >"$WORK/cpack.log" 2>&1) \
  || fail "cpack: $(tail -n 20 "$WORK/cpack.log")"
server="$WORK/pkg/wynball-hof_${version}_$arch.deb"
for f in "$deb" "$server"; do [ -f "$f" ] || fail "no $(basename "$f"): $(ls "$WORK/pkg")"; done

[ "$(dpkg-deb -f "$deb" Package)" = wynball-vezozozi ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version), program $version"
depends="$(dpkg-deb -f "$deb" Depends)"
for want in "libsdl2-2.0-0 " "libsdl2-mixer-2.0-0 " "libsdl2-ttf-2.0-0 " "libc6 " "fonts-liberation" \
            "timgm6mb-soundfont | fluid-soundfont-gm"; do
  [[ "$depends" == *"$want"* ]] || fail "Depends lacks '$want': $depends"
done

# lintian warns on stderr that it runs as root (as CI does); only its findings count.
for f in "$deb" "$server"; do
  lintian --no-cfg --fail-on error,warning "$f" >"$WORK/lintian" 2>"$WORK/lintian.err" \
    || fail "lintian $(basename "$f"): $(cat "$WORK/lintian" "$WORK/lintian.err")"
done

# The server's package: its command, unit and man page, the server's libraries and none of the game's.
[ "$(dpkg-deb -f "$server" Section)" = net ] || fail "server package section $(dpkg-deb -f "$server" Section)"
server_files="$(dpkg-deb -c "$server" | awk '{print $6}')"
for want in ./usr/bin/wynball-hof ./usr/lib/systemd/system/wynball-hof.service \
            ./usr/share/man/man1/wynball-hof.1.gz ./usr/share/doc/wynball-hof/copyright; do
  grep -qx "$want" <<<"$server_files" || fail "server package lacks $want"
done
server_depends="$(dpkg-deb -f "$server" Depends)"
for want in "libsqlite3-0" "libpq5"; do
  [[ "$server_depends" == *"$want"* ]] || fail "server Depends lacks '$want': $server_depends"
done
[[ "$server_depends" == *sdl* ]] && fail "the server depends on SDL: $server_depends"
dpkg-deb -c "$deb" | grep -q wynball-hof && fail "the game's package carries the server"

ROOT="$WORK/root"
dpkg-deb -x "$deb" "$ROOT" || fail "dpkg-deb -x"
newest="$(grep -o -m1 '<release version="[^"]*"' "$ROOT"/usr/share/metainfo/*.metainfo.xml | cut -d'"' -f2)"
[ "$newest" = "$version" ] || fail "metainfo release $newest, package $version"
GAME="$ROOT/usr/games/wynball-vezozozi"
[ -x "$GAME" ] || fail "no $GAME"
[ "$("$GAME" --version | awk '{print $NF}')" = "$version" ] || fail "the packaged program's version"

unset XDG_DATA_HOME
mkdir -p "$WORK/home" "$WORK/start"
start_xvfb
start_installed "$WORK/start" "$GAME" HOME="$WORK/home"
wait_state 0
grep -q "Keine Schrift für die Texte" "$WORK/err" && fail "the Liberation fonts were not found"
grep -q "Musik" "$WORK/err" && fail "the music was not found"
key Escape
wait_exit 15 || fail "exit status $?"
check_default_table "$WORK/home/.local/share/wynball-vezozozi/score.hsf"
[ -z "$(ls -A "$WORK/start")" ] || fail "files in the starting folder: $(ls -A "$WORK/start")"
echo "deb_package: ok ($(basename "$deb"))"
