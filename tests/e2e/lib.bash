# Shared by the end-to-end tests: a private Xvfb, the real game in a scratch data folder, keys
# sent with xdotool, and the game's state changes read from its trace on stderr.
# Usage in a test: source lib.bash "$@"   (arguments: the game binary, the build folder)
set -euo pipefail
BIN="$1"
BUILD="$2"
WORK="$(mktemp -d /tmp/wynball-e2e-XXXXXX)"
DATA="$WORK/data"
# The player's settings file goes to a config folder of the test's own, never the real one.
CONFIG="$WORK/config"
mkdir -p "$DATA" "$CONFIG"
XVFB_PID=""
WM_PID=""
GAME_PID=""
RUN_AS=()  # a command that runs the game as another user (see as_unprivileged)

fail() {
  echo "FAIL: $*" >&2
  echo "--- game stderr ---" >&2
  cat "$WORK/err" >&2 2>/dev/null || true
  exit 1
}

cleanup() {
  [ -n "$GAME_PID" ] && kill "$GAME_PID" 2>/dev/null || true
  [ -n "$WM_PID" ] && kill "$WM_PID" 2>/dev/null || true
  # The X server is waited for: the next test's server must not start beside this one's shutdown.
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

# start_xvfb [WIDTHxHEIGHT]
# The display number is picked at random among the unused ones, so that a test never reaches the
# previous test's server while that one shuts down.
# -noreset: by default an X server resets itself whenever its last client leaves, and hangs up on
# a client that connects meanwhile. The readiness check below is such a last client, and openbox
# connecting right after it was dropped now and then ("Failed to open the display from the DISPLAY
# environment variable": the server closed the connection before its setup reply, seen with
# strace); a game started after another one closed could be dropped alike.
start_xvfb() {
  command -v Xvfb >/dev/null || fail "Xvfb is not installed"
  XVFB_SIZE="${1:-1280x960}"
  local n
  for _ in $(seq 20); do
    n=$((RANDOM % 800 + 100))
    [ -e "/tmp/.X$n-lock" ] && continue
    grep -q "/tmp/.X11-unix/X$n\$" /proc/net/unix 2>/dev/null && continue
    : >"$WORK/display"
    # -ac: the game may run as another user (file tests as an unprivileged user) on this private server.
    Xvfb ":$n" -displayfd 3 -screen 0 "${XVFB_SIZE}x24" -nolisten tcp -noreset -ac 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
      [ -s "$WORK/display" ] && break
      kill -0 "$XVFB_PID" 2>/dev/null || break
      sleep 0.1
    done
    if [ -s "$WORK/display" ]; then
      export DISPLAY=":$n"
      for _ in $(seq 100); do
        xdpyinfo >/dev/null 2>&1 && return 0
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
      done
    fi
    # Taken meanwhile by another server, or not answering: another number.
    cat "$WORK/xvfb.log" >&2
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  done
  fail "Xvfb did not start"
}

# A real window manager (openbox): it frames, minimises, restores and resizes the game's window.
start_wm() {
  command -v openbox >/dev/null || fail "openbox is not installed"
  openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  WM_PID=$!
  for _ in $(seq 300); do
    wmctrl -m >/dev/null 2>&1 && return 0
    kill -0 "$WM_PID" 2>/dev/null || break
    sleep 0.1
  done
  cat "$WORK/openbox.log" >&2
  WM_PID=""
  fail "openbox did not start"
}
stop_wm() {
  kill "$WM_PID" 2>/dev/null || true
  wait "$WM_PID" 2>/dev/null || true
  WM_PID=""
}

# A stand-in for the desktop's browser first in PATH: it writes down what it was asked to open.
fake_browser() {
  mkdir -p "$WORK/bin"
  printf '#!/bin/sh\necho "$*" >>"%s/opened"\n' "$WORK" >"$WORK/bin/xdg-open"
  chmod +x "$WORK/bin/xdg-open"
  export PATH="$WORK/bin:$PATH"
}

# start_game [extra environment assignments...]
start_game() {
  [ -e "$DATA/wt.mid" ] || cp "$BUILD/wt.mid" "$DATA/wt.mid"  # a test may have put its own there
  : >"$WORK/err"
  (cd "$DATA" && exec env WYNBALL_TRACE=1 WYNBALL_NO_DIALOGS=1 SDL_AUDIODRIVER="${AUDIO:-dummy}" \
    XDG_CONFIG_HOME="$CONFIG" "$@" "${RUN_AS[@]}" "$BIN" >"$WORK/out" 2>"$WORK/err") &
  GAME_PID=$!
  find_window "state "
}

# find_window TRACE: waits for a trace line starting "wynball: TRACE", then for the game's visible
# window (WINDOW), and focuses it. The window is looked for only once the game has opened its
# display: while it starts, SDL may replace its first X window with the renderer's. A window that
# vanishes while xdotool walks the tree ends a search with an error, so the search is repeated.
find_window() {
  for _ in $(seq 300); do
    grep -q "^wynball: $1" "$WORK/err" && break
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended during start-up"
    sleep 0.1
  done
  WINDOW=""
  for _ in $(seq 300); do
    WINDOW="$(xdotool search --onlyvisible --name '^Wynball-Vezozozi$' 2>/dev/null | tail -n1)" || true
    [ -n "$WINDOW" ] && break
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended before its window showed"
    sleep 0.1
  done
  [ -n "$WINDOW" ] || fail "no game window"
  xdotool windowfocus --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW" 2>/dev/null || true
}

# mark: remember how far the trace has been read; wait_state N waits for "state N" after it.
MARK=0
mark() { MARK=$(wc -l <"$WORK/err"); }
wait_state() {
  local want="$1" limit="${2:-20}"
  for _ in $(seq $((limit * 10))); do
    if tail -n +"$((MARK + 1))" "$WORK/err" | grep -q "^wynball: state $want "; then
      MARK=$(grep -n "^wynball: state $want " "$WORK/err" | tail -n1 | cut -d: -f1)
      return 0
    fi
    kill -0 "$GAME_PID" 2>/dev/null || fail "the game ended while waiting for state $want"
    sleep 0.1
  done
  fail "state $want did not come within ${limit}s"
}
# The trace line of the last state change.
last_state_line() { grep "^wynball: state " "$WORK/err" | tail -n1; }
# end_round: a held Esc ends the round. Steered about, the flyer may have scored (the orb carried
# through the goal, a rammer's hit): a result for the table asks for a name, and TEST is confirmed.
# ROUND_SCORE is the round's score.
end_round() {
  hold Escape 0.4
  wait_state "[01]" 10
  ROUND_SCORE="$(last_state_line | awk '{ print $5 }')"
  if last_state_line | grep -q "^wynball: state 1 "; then
    key T E S T Return
    wait_state 0 10
  fi
}
# replays/last.wvr is written as the round ends, before any name.
verify_line() { echo "(ohne Namen) $ROUND_SCORE - valid"; }

# messages: the game's stderr with each message on one line again (the game wraps a message,
# its later lines indented under the first).
messages() {
  awk 'NR > 1 && /^         [^ ]/ { sub(/^ +/, ""); printf " %s", $0; next }
       NR > 1 { printf "\n" } { printf "%s", $0 } END { printf "\n" }' "$WORK/err"
}

key() { xdotool key --delay 60 "$@"; }

# The window as the desktop has it: "Iconic" when minimised, "Normal" when shown.
window_state() { xprop -id "$WINDOW" WM_STATE 2>/dev/null | sed -n 's/.*window state: //p'; }
wait_window_state() {
  for _ in $(seq 100); do
    [ "$(window_state)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the window did not become $1 (it is '$(window_state)')"
}
minimize() { xdotool windowminimize "$WINDOW"; wait_window_state Iconic; }
restore() { wmctrl -i -a "$WINDOW"; wait_window_state Normal; }
window_size() { xwininfo -id "$WINDOW" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
wait_window_size() {
  for _ in $(seq 100); do
    [ "$(window_size)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the window is $(window_size), not $1"
}

# shot NAME [--menu N]: what the window shows now, read from a dump of the real window (kept as
# NAME.png, in WYNBALL_E2E_SHOTS when set). SHOT holds the tool's line, e.g.
#   window 1280 960 frame 0 0 1280 960 scale 2 lit 997 outside 0 picture 0 0 1280 960 menu 1000
shot() {
  local name="$1"
  shift
  xwd -id "$WINDOW" -silent >"$WORK/$name.xwd" || fail "no dump of the window ($name)"
  SHOT="$("$BUILD/wynball_window" "$WORK/$name.xwd" --png "$WORK/$name.png" "$@")" || fail "cannot read $name"
  [ -n "${WYNBALL_E2E_SHOTS:-}" ] && mkdir -p "$WYNBALL_E2E_SHOTS" && cp "$WORK/$name.png" "$WYNBALL_E2E_SHOTS/"
  echo "$name: $SHOT"
}
# field NAME [COUNT]: the value(s) after NAME in the last shot's line.
field() { awk -v k="$1" -v n="${2:-1}" '{ for (i = 1; i <= NF; i++) if ($i == k) { o = $(i + 1); for (j = 2; j <= n; j++) o = o " " $(i + j); print o } }' <<<"$SHOT"; }
# expect_menu NAME ENTRY: the window shows the main menu with that entry selected, whole and centred.
expect_menu() {
  shot "$1" --menu "$2"
  [ "$(field menu)" -ge 950 ] || fail "$1: not the menu with entry $2: $SHOT"
  [ "$(field outside)" = 0 ] || fail "$1: picture outside its frame: $SHOT"
}
hold() { # hold KEY SECONDS
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

wait_exit() {
  local limit="${1:-15}"
  for _ in $(seq $((limit * 10))); do
    if ! kill -0 "$GAME_PID" 2>/dev/null; then
      local status=0
      wait "$GAME_PID" || status=$?
      GAME_PID=""
      return "$status"
    fi
    sleep 0.1
  done
  fail "the game did not end within ${limit}s"
}

# check_default_table FILE: ten rows of 528 bytes, each "LEER", 0 points, code "LEER".
check_default_table() {
  local f="$1"
  [ "$(stat -c %s "$f")" = 5280 ] || fail "$f is $(stat -c %s "$f") bytes, not 5280"
  for k in $(seq 0 9); do
    local off=$((528 * k))
    [ "$(od -An -tu1 -j "$off" -N 5 "$f" | tr -s ' ')" = " 4 76 69 69 82" ] || fail "row $((k + 1)) name"
    [ "$(od -An -td4 -j $((off + 256)) -N 4 "$f" | tr -d ' ')" = 0 ] || fail "row $((k + 1)) score"
    [ "$(od -An -tu1 -j $((off + 272)) -N 5 "$f" | tr -s ' ')" = " 4 76 69 69 82" ] || fail "row $((k + 1)) code"
  done
}

# start_installed DIR PROGRAM [environment assignments...]: starts PROGRAM (e.g. an installed
# command) in folder DIR as the desktop would, without copying anything beside it; returns when
# the menu shows, with WINDOW set.
start_installed() {
  local dir="$1" program="$2"
  shift 2
  : >"$WORK/err"
  (cd "$dir" && exec env WYNBALL_TRACE=1 WYNBALL_NO_DIALOGS=1 SDL_AUDIODRIVER="${AUDIO:-dummy}" \
    XDG_CONFIG_HOME="$CONFIG" "$@" "$program" >"$WORK/out" 2>"$WORK/err") &
  GAME_PID=$!
  MARK=0
  find_window "state 0 "
}

# as_unprivileged: the games started from now on run as nobody (root ignores file permissions),
# in the data folder, which that user owns; HOME is the data folder too.
as_unprivileged() {
  command -v setpriv >/dev/null || fail "setpriv is not installed"
  chmod 755 "$WORK"
  chown nobody:nogroup "$DATA" "$CONFIG"
  RUN_AS=(env HOME="$DATA" setpriv --reuid=nobody --regid=nogroup --clear-groups --)
}
