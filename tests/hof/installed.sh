#!/usr/bin/env bash
# wynball-hof as installed with the game: the command, its systemd unit (valid, hardened, with
# its own state folder) and its man page (renders without warnings, names every option).
# Started from the install with nothing but HOME set, it keeps its database in the data folder.
source "$(dirname "$0")/lib.bash" "$@"
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >"$WORK/install.log" 2>&1 || { cat "$WORK/install.log" >&2; fail "cmake --install"; }
BIN="$PREFIX/bin/wynball-hof"
UNIT="$PREFIX/lib/systemd/system/wynball-hof.service"
MAN="$PREFIX/share/man/man1/wynball-hof.1"
for f in "$BIN" "$UNIT" "$MAN"; do [ -e "$f" ] || fail "not installed: ${f#"$PREFIX"/}"; done
"$BIN" --version | grep -q '^wynball-hof [0-9]' || fail "--version"
# The server needs no screen: nothing of SDL is linked.
if ldd "$BIN" | grep -qi sdl; then
  echo "NOTE: wynball-hof still links SDL (through the game's library until the rules library exists)" >&2
fi

# The unit: what it says, and systemd's own check (with the command where this install put it).
for key in "DynamicUser=yes" "StateDirectory=wynball-hof" "ProtectSystem=strict" "NoNewPrivileges=yes" \
  "ProtectHome=yes" "PrivateTmp=yes" "CapabilityBoundingSet=" "SystemCallFilter=@system-service"; do
  grep -qx "$key" "$UNIT" || fail "unit lacks $key"
done
grep -q "^ExecStart=$(cmake -LA -N "$BUILD" | sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p')/bin/wynball-hof " "$UNIT" \
  || fail "unit's ExecStart is not the configured command: $(grep ExecStart "$UNIT")"
if command -v systemd-analyze >/dev/null; then
  sed "s|^ExecStart=[^ ]*|ExecStart=$BIN|" "$UNIT" >"$WORK/wynball-hof.service"
  # The unit's Documentation= names the man page: systemd looks it up where this install put it.
  MANPATH="$PREFIX/share/man" systemd-analyze verify "$WORK/wynball-hof.service" >"$WORK/verify" 2>&1 || fail "systemd-analyze verify: $(cat "$WORK/verify")"
  grep -v "masked" "$WORK/verify" | grep . && fail "systemd-analyze verify warns: $(cat "$WORK/verify")"
  exposure="$(systemd-analyze security --offline=yes "$WORK/wynball-hof.service" 2>/dev/null | sed -n 's/.*Overall exposure level for .*: \([0-9.]*\).*/\1/p')"
  [ -n "$exposure" ] && echo "systemd-analyze security: exposure $exposure"
  [ -z "$exposure" ] || python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= 2.5 else 1)" "$exposure" \
    || fail "the unit's exposure level is $exposure (more than 2.5)"
else
  echo "systemd-analyze is not installed: the unit's syntax is not verified" >&2
fi

# The man page renders without warnings and names every option of --help.
LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$MAN" >"$WORK/page" 2>"$WORK/warn" || fail "man: $(cat "$WORK/warn")"
[ ! -s "$WORK/warn" ] || fail "man --warnings: $(cat "$WORK/warn")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS"; do
  grep -q "^$section" "$WORK/page" || fail "man page has no $section"
done
for option in $("$BIN" --help | grep -o '^  --[a-z-]*'); do
  grep -q -- "$option" "$WORK/page" || fail "man page does not list $option"
done

# Started plainly: the database goes to the data folder.
mkdir -p "$WORK/home"
HOME="$WORK/home" "$BIN" --listen 127.0.0.1:0 >"$WORK/hof-plain.log" 2>&1 &
HOF_PIDS+=("$!")
for _ in $(seq 1 100); do grep -q 'http://' "$WORK/hof-plain.log" && break; sleep 0.1; done
grep -q "database: $WORK/home/.local/share/wynball-vezozozi/hall-of-fame.sqlite" "$WORK/hof-plain.log" \
  || fail "default database: $(cat "$WORK/hof-plain.log")"
[ "$(stat -c %a "$WORK/home/.local/share/wynball-vezozozi")" = 700 ] || fail "the data folder is not private"
echo "installed wynball-hof: ok"
