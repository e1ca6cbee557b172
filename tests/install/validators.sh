#!/usr/bin/env bash
# What `cmake --install` puts into a prefix: every file in its place, one application id in the
# desktop entry, the metainfo and the icons, the ecosystem's validators without complaint, and
# one version in the program and the metainfo.
source "$(dirname "$0")/../e2e/lib.bash" "$@"
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" || fail "cmake --install: $(cat "$WORK/install.log")"
S="$PREFIX/share"
desktop=("$S"/applications/*.desktop)
[ ${#desktop[@]} = 1 ] && [ -f "${desktop[0]}" ] || fail "not one desktop entry: ${desktop[*]}"
ID="$(basename "${desktop[0]}" .desktop)"
[[ "$ID" =~ ^[a-z0-9]+(\.[a-z0-9_]+){2,}$ ]] || fail "application id '$ID' is not reverse-DNS"
META="$S/metainfo/$ID.metainfo.xml"
MAN="$S/man/man6/wynball-vezozozi.6"

for f in "$PREFIX/bin/wynball-vezozozi" "$S/wynball-vezozozi/wt.mid" "$S/wynball-vezozozi/web/index.html" "$META" "$MAN"; do
  [ -s "$f" ] || fail "missing: ${f#"$PREFIX"/}"
done
[ -x "$PREFIX/bin/wynball-vezozozi" ] || fail "the command is not executable"
# Icons: a PNG of the named size for each size of the theme (width and height from the header).
for n in 16 32 48 64 128 256; do
  icon="$S/icons/hicolor/${n}x$n/apps/$ID.png"
  [ -s "$icon" ] || fail "missing icon ${n}x$n"
  [ "$(od -An -tx1 -j 1 -N 3 "$icon" | tr -d ' ')" = 504e47 ] || fail "icon ${n}x$n is not a PNG"
  [ "$(od -An --endian=big -tu4 -j 16 -N 8 "$icon" | tr -s ' ')" = " $n $n" ] || fail "icon ${n}x$n has another size"
done

# The validators: silence is success (the man page's warnings go to stderr).
desktop-file-validate "${desktop[0]}" >"$WORK/v" 2>&1 || fail "desktop-file-validate: $(cat "$WORK/v")"
[ ! -s "$WORK/v" ] || fail "desktop-file-validate: $(cat "$WORK/v")"
appstreamcli validate --no-net --pedantic "$META" >"$WORK/v" 2>&1 || fail "appstreamcli: $(cat "$WORK/v")"
grep -qE "^[EWIP]: " "$WORK/v" && fail "appstreamcli: $(cat "$WORK/v")"
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$MAN" >"$WORK/page" 2>"$WORK/v" || fail "man: $(cat "$WORK/v")"
[ ! -s "$WORK/v" ] || fail "man --warnings: $(cat "$WORK/v")"
for section in SYNOPSIS OPTIONS "EXIT STATUS" FILES; do
  grep -q "^$section" "$WORK/page" || fail "man page has no $section"
done
for option in --score-code --check-code --submit --hall-of-fame --help --version; do
  grep -q -- "$option" "$WORK/page" || fail "man page does not list $option"
done

# One id everywhere: the metainfo's id and launchable, the entry's icon.
grep -q "<id>$ID</id>" "$META" || fail "metainfo id differs from $ID"
grep -q "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$META" || fail "metainfo launchable"
grep -qx "Icon=$ID" "${desktop[0]}" || fail "desktop entry icon"
grep -qx "Exec=wynball-vezozozi" "${desktop[0]}" || fail "desktop entry command"
grep -q "<binary>wynball-vezozozi</binary>" "$META" || fail "metainfo does not provide the command"

# One version: the program's and the newest (first) release of the metainfo.
version="$("$PREFIX/bin/wynball-vezozozi" --version | awk '{print $NF}')"
newest="$(grep -o -m1 '<release version="[^"]*"' "$META" | cut -d'"' -f2)"
[ -n "$version" ] && [ "$version" = "$newest" ] || fail "--version says '$version', the metainfo '$newest'"
echo "validators: ok ($ID $version)"
