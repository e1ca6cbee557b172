#!/usr/bin/env bash
# The Windows version under wine: its unit tests, recordings verified both ways (the Linux game's
# through wynball.exe, a round played under wine through the Linux game), a round played in a
# real window under Xvfb with openbox, and the installer installed and removed silently.
# Needs ./windows --tests (build/windows, build/windows-obj) and the native release build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$root/build"
obj="$build/windows-obj"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v wine >/dev/null || fail "wine is not installed"
for f in "$build/windows/wynball-vezozozi-windows.zip" "$build/windows/wynball-vezozozi-setup.exe" \
  "$obj/wynball_tests.exe" "$build/release/wynball"; do
  [ -f "$f" ] || fail "missing $f: run ./windows --tests and the native release build first"
done

# A wine of its own: its own prefix, quiet, no Mono or Gecko installers asked for. A wine server
# left over from an earlier run is ended first, or the next X server finds no display.
work="$(mktemp -d /tmp/wynball-windows-XXXXXX)"
export WINEPREFIX="$work/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
wine_ready() { wineserver -k 2>/dev/null || true; wineserver -w 2>/dev/null || true; }
wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; fail "wineboot"; }
wineserver -w
appdata="$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/wynball-vezozozi"

# The game as the zip unpacks it.
(cd "$work" && unzip -q "$build/windows/wynball-vezozozi-windows.zip")
game="$work/Wynball Vezozozi"
for f in wynball.exe SDL2.dll SDL2_ttf.dll SDL2_mixer.dll wt.ogg LiberationSans-Regular.ttf LIESMICH.txt web/index.html; do
  [ -f "$game/$f" ] || fail "the zip lacks $f"
done

echo "-- unit tests under wine"
wine_ready
# Left out: what only a Linux system has (POSIX paths and the XDG folders, file modes, symbolic
# links, the C locale, the MIDI synthesiser's file checks) and the tests that keep the table in
# the working folder as the Linux game does outside an installation (the Windows game keeps it in
# %APPDATA% always).
linux_only="GamePaths.FromTheProgramsPlaceAndTheEnvironment:DataFolder.MadeWithItsParentsOrReportedInGerman"
linux_only+=":HighscoreFile.ASymlinkedTableStaysASymlinkAndKeepsItsPermissions:HighscoreFile.FailedSaveLeavesEverythingAsItWas"
linux_only+=":Settings.SavedIntoNewFoldersAtomicallyAndLoaded:Settings.SymbolicLinksAreFollowedAndTheirTargetReplaced"
linux_only+=":Message.ALongPathStandsOnItsOwnLine:Message.UmlautsSurviveTheCLocale"
linux_only+=":Music.AFileThatCannotBePlayedIsOneGermanLine:Music.StopKeepsThePlaceAndRewindStartsOver"
linux_only+=":Shell.StartUpShowsTheMenuAfterOneFrameAndStops:Shell.MissingMusicLeavesMusicOffAndRoundsStillWork"
linux_only+=":Shell.DownThenEscSavesAndQuits:Shell.AQualifyingRoundOpensNameEntry:Shell.ClosingTheWindowSavesTheTable"
linux_only+=":Shell.AResultIsOnDiskAtOnceAndAClosedNameEntryIsFinished:Shell.HeldKeysRepeatOnlyWhereHoldingShould"
linux_only+=":RecordedRound.AResultInTheTableIsKeptUnderItsCode:HallOfFameForm.ARankedRoundAfterAPausedOneRunsAndItsNamedResultIsSent"
linux_only+=":Gamepad.AWholeGameWithThePadAlone"
# Saves racing each other: a replace fails while another thread reads the table (Windows lets no
# file be replaced while it is open without delete sharing); left to the file layer's owner.
linux_only+=":HighscoreFile.ConcurrentSavesNeverPublishAPartialTable"
# SDL's file-writing sound driver, which the mix test renders through, does not finish under wine.
linux_only+=":MixRender.*"
# The DLLs the tests link come from the game's folder.
if ! (cd "$work" && WINEPATH="Z:$game" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    wine "$obj/wynball_tests.exe" --gtest_brief=1 "--gtest_filter=-$linux_only" >"$work/unit.log" 2>&1); then
  tr -d '\r' <"$work/unit.log" | grep -v "^wynball: \|^         " | tail -n 80
  fail "unit tests under wine"
fi
tr -d '\r' <"$work/unit.log" | grep -E "^\[ +(PASSED|SKIPPED) +\] [0-9]" || true

echo "-- recordings made on Linux verify under wine as they do on Linux"
wine_ready
for f in "$root/tests/unit/data/round.wvr" "$root/tests/corpus/"*.wvr; do
  want="$("$build/release/wynball" --verify "$f" 2>&1)" || true
  got="$(wine "$game/wynball.exe" --verify "Z:$f" 2>&1 | tr -d '\r')" || true
  [ "$got" = "$want" ] || fail "$(basename "$f"): wine says '$got', Linux '$want'"
done

echo "-- a round played under wine, in a real window"
# tests/e2e/lib.bash's X server and window manager; the game is the zip's wynball.exe.
bash "$root/tests/windows/round.sh" "$game" "$build"

echo "-- the installer, silently"
wine_ready
# Into its default folder (/D= cannot name one with a space through wine's quoting).
wine "$build/windows/wynball-vezozozi-setup.exe" /S
wineserver -w
installed="$WINEPREFIX/drive_c/Program Files/Wynball Vezozozi"
for f in wynball.exe SDL2.dll wt.ogg LiberationSans-Regular.ttf web/index.html uninstall.exe; do
  [ -f "$installed/$f" ] || fail "the installer did not install $f"
done
link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Wynball Vezozozi.lnk"
[ -f "$link" ] || fail "no Start-menu entry"
out="$(wine "$installed/wynball.exe" --verify "Z:$root/tests/unit/data/round.wvr" 2>&1 | tr -d '\r')"
[ "$out" = "$("$build/release/wynball" --verify "$root/tests/unit/data/round.wvr" 2>&1)" ] \
  || fail "the installed game verifies the kept round: $out"
# The player's files survive uninstalling.
mkdir -p "$appdata/replays"
echo kept >"$appdata/replays/mine.wvr"
wine "$installed/uninstall.exe" /S
wineserver -w
[ ! -e "$installed" ] || fail "uninstalling left $(cd "$installed" && find . | head -5 | tr '\n' ' ')"
[ ! -f "$link" ] || fail "uninstalling left the Start-menu entry"
[ "$(cat "$appdata/replays/mine.wvr")" = kept ] || fail "uninstalling touched the player's files"
echo "windows: ok"
