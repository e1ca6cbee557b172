#!/usr/bin/env bash
# The installed game: `cmake --install` into a scratch prefix, then the installed command started
# from an unrelated folder, as the desktop starts it, with HOME in a scratch folder. The table
# goes to the player's data folder and nowhere else; the music and the web page come from the
# install's share folder; a data folder that cannot be made is reported and the game still runs.
source "$(dirname "$0")/../e2e/lib.bash" "$@"
PREFIX="$WORK/prefix"
cmake --install "$BUILD" --prefix "$PREFIX" >/dev/null || fail "cmake --install"
GAME="$PREFIX/bin/wynball-vezozozi"
SHARE="$PREFIX/share/wynball-vezozozi"
unset XDG_DATA_HOME
start_xvfb

# Opening the web page must not start a real browser: a stand-in records what it was given.
mkdir -p "$WORK/bin"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >>"%s/opened"\n' "$WORK" >"$WORK/bin/xdg-open"
chmod +x "$WORK/bin/xdg-open"
: >"$WORK/blocker"

# name | XDG_DATA_HOME ("-" unset) | the data folder the table must land in ("" none can be made)
cases=(
  "default|-|$WORK/home/.local/share/wynball-vezozozi"
  "xdg|$WORK/xdg|$WORK/xdg/wynball-vezozozi"
  "relative xdg is ignored|relative/data|$WORK/home/.local/share/wynball-vezozozi"
  "blocked by a file|$WORK/blocker/data|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name xdg want <<<"$c"
  rm -rf "$WORK/home" "$WORK/xdg" "$WORK/start" "$WORK/opened"
  mkdir -p "$WORK/home" "$WORK/start"
  env_args=(HOME="$WORK/home" PATH="$WORK/bin:$PATH")
  [ "$xdg" = - ] || env_args+=(XDG_DATA_HOME="$xdg")
  start_installed "$WORK/start" "$GAME" "${env_args[@]}"
  wait_state 0
  grep -q "Keine Schrift für die Texte" "$WORK/err" && fail "the Liberation fonts were not found"
  grep -q "Musik" "$WORK/err" && fail "$name: the music was not found"
  if [ -z "$want" ]; then
    messages | grep -q "kann nicht angelegt werden" || fail "$name: the data folder's failure is not reported"
    # Started from the desktop's menu nobody reads stderr: the menu's description line says it,
    # until the next key.
    sleep 0.3
    shot "menu_${name// /_}" --menu 1
    [ "$(field menu)" -lt 1000 ] && [ "$(field menu)" -ge 950 ] || fail "$name: no notice in the menu: $SHOT"
    key Down Up
    sleep 0.3
    shot "menu_${name// /_}_after_key" --menu 1
    [ "$(field menu)" = 1000 ] || fail "$name: the notice stays after a key: $SHOT"
    # A round's recording has no folder either: the folder already reported is not again.
    mark
    key Return
    wait_state 2
    end_round
    [ "$(messages | grep -c "kann nicht angelegt werden")" = 1 ] || fail "$name: the folder was reported again: $(messages)"
    messages | grep -q "Aufzeichnung\|aufgezeichnet" && fail "$name: the recordings' folder was reported: $(messages)"
  else
    grep -q "wynball: Der Ordner" "$WORK/err" && fail "$name: unexpected data-folder message"
  fi
  if [ "$name" = default ]; then
    # The window carries the game's icon, 128 x 128 like the installed one of that size.
    xprop -id "$WINDOW" -notype 32c _NET_WM_ICON >"$WORK/icon" || fail "xprop"
    icon="$(head -c 200 "$WORK/icon")"
    [[ "$icon" == "_NET_WM_ICON = 128, 128, "* ]] || fail "window icon: ${icon:0:60}"
    # The desktop ties the window to its entry by the window class.
    class="$(sed -n 's/^StartupWMClass=//p' "$PREFIX"/share/applications/*.desktop)"
    [ -n "$class" ] && xprop -id "$WINDOW" WM_CLASS | grep -q "\"$class\"" \
      || fail "window class $(xprop -id "$WINDOW" WM_CLASS), desktop entry '$class'"
    # The menu's web page entry hands the installed page to the desktop.
    key Down Down Down Return
    wait_state 3
    for _ in $(seq 50); do [ -s "$WORK/opened" ] && break; sleep 0.1; done
    [ "$(cat "$WORK/opened" 2>/dev/null)" = "file://$SHARE/web/index.html" ] \
      || fail "$name: web page opened as '$(cat "$WORK/opened" 2>/dev/null)'"
    kill -TERM "$GAME_PID"
  else
    key Escape
  fi
  wait_exit 15 || fail "$name: exit status $?"
  [ -z "$(ls -A "$WORK/start")" ] || fail "$name: files in the starting folder: $(ls -A "$WORK/start")"
  if [ -n "$want" ]; then
    check_default_table "$want/score.hsf"
    [ "$(stat -c %a "$want")" = 700 ] || fail "$name: data folder mode $(stat -c %a "$want")"
    [ -z "$(find "$WORK" -name score.hsf ! -path "$want/score.hsf")" ] || fail "$name: a table elsewhere"
  else
    [ -z "$(find "$WORK" -name 'score.hsf*')" ] || fail "$name: a table was written: $(find "$WORK" -name 'score.hsf*')"
  fi
  echo "installed_game: $name ok"
done
