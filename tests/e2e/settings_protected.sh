#!/usr/bin/env bash
# The player's settings file is never destroyed, as an ordinary user (root ignores permissions):
# an unreadable file stays byte for byte and keeps its mode, the game plays on the defaults and
# says once that it will not save; a read-only file is not replaced, the failed save said once;
# a settings file that is a symbolic link is followed: the file it points to gets the new
# settings (replaced whole, keeping its mode) and the link stays.
source "$(dirname "$0")/lib.bash" "$@"
start_xvfb
start_wm
as_unprivileged
DIR="$CONFIG/wynball-vezozozi"
FILE="$DIR/settings.conf"
mkdir -p "$DIR"
chown nobody:nogroup "$DIR"
said() { joined | grep -c "^wynball: Die Einstellungen" || true; }
joined() { messages | sed "s|/ |/|g"; }
quit() { key Escape; wait_exit 15 || fail "$1: exit status $?"; }

# Unreadable: the defaults, one message, and nothing written whatever is changed.
printf 'music=40\n' >"$FILE"
chown nobody:nogroup "$FILE"
chmod 000 "$FILE"
before="$(md5sum <"$FILE")"
MARK=0
start_game
wait_state 0
grep -q "^wynball: settings fullscreen scaling auto shown whole music 100 effects 100" "$WORK/err" \
  || fail "unreadable: not the defaults"
joined | grep -qF "wynball: Die Einstellungen in '$FILE' können nicht gelesen werden (Zugriff verweigert). Das Spiel nutzt die Vorgaben und speichert keine Einstellungen; mach die Datei lesbar (chmod u+rw) oder entferne sie, dann speichert es sie ab dem nächsten Start wieder." \
  || fail "unreadable: not reported as it should be: $(joined | grep Einstellungen)"
key F6 F7 F9 F1 Right Escape
key alt+Return
sleep 0.5
key alt+Return
sleep 0.5
quit unreadable
[ "$(said)" = 1 ] || fail "unreadable: reported $(said) times"
[ "$(stat -c %a "$FILE")" = 0 ] || fail "unreadable: the mode changed to $(stat -c %a "$FILE")"
[ "$(md5sum <"$FILE")" = "$before" ] || fail "unreadable: the file was changed"
[ "$(ls -A "$DIR")" = settings.conf ] || fail "unreadable: files were left beside it: $(ls -A "$DIR")"

# Read-only: read, and not replaced; the failed save is said once however often it is tried.
rm -f "$FILE"
printf 'music=40\n' >"$FILE"
chown nobody:nogroup "$FILE"
chmod 444 "$FILE"
before="$(md5sum <"$FILE")"
MARK=0
start_game
wait_state 0
grep -q "^wynball: settings fullscreen scaling auto shown whole music 40 " "$WORK/err" || fail "read-only: not read"
key F6
sleep 0.3
key F6 F5
quit read-only
[ "$(said)" = 1 ] || fail "read-only: reported $(said) times"
joined | grep -qF "wynball: Die Einstellungen können nicht gespeichert werden: '$FILE' kann nicht geschrieben werden: die Datei ist schreibgeschützt. Sie gelten bis zum Ende dieses Spiels" \
  || fail "read-only: not reported as it should be: $(joined | grep Einstellungen)"
[ "$(md5sum <"$FILE")" = "$before" ] || fail "read-only: the file was replaced"
[ "$(stat -c %a "$FILE")" = 444 ] || fail "read-only: the mode changed"

# A symbolic link (relative, as a dotfiles folder has it): the target is replaced, the link stays.
rm -f "$FILE"
mkdir -p "$CONFIG/dotfiles"
printf 'music=40\n' >"$CONFIG/dotfiles/wynball.conf"
chown -R nobody:nogroup "$CONFIG/dotfiles"
chmod 600 "$CONFIG/dotfiles/wynball.conf"
ln -s ../dotfiles/wynball.conf "$FILE"
chown -h nobody:nogroup "$FILE"
MARK=0
start_game
wait_state 0
grep -q "^wynball: settings fullscreen scaling auto shown whole music 40 " "$WORK/err" || fail "link: not read through the link"
key F6 F8
sleep 0.3
quit link
[ -L "$FILE" ] || fail "link: the link was replaced by a file"
[ "$(readlink "$FILE")" = ../dotfiles/wynball.conf ] || fail "link: the link points elsewhere now"
grep -qx 'music=50' "$CONFIG/dotfiles/wynball.conf" || fail "link: the target was not written: $(cat "$CONFIG/dotfiles/wynball.conf")"
[ "$(stat -c %a "$CONFIG/dotfiles/wynball.conf")" = 600 ] || fail "link: the target's mode changed"
[ "$(stat -c %U "$CONFIG/dotfiles/wynball.conf")" = nobody ] || fail "link: the target is not the player's"
[ "$(ls -A "$CONFIG/dotfiles")" = wynball.conf ] || fail "link: files were left beside the target"
[ "$(said)" = 0 ] || fail "link: something was reported: $(messages | grep Einstellungen)"
echo "settings_protected: ok"
