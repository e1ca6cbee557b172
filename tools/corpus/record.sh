#!/usr/bin/env bash
# Records real rounds of the desktop game for the corpus in tests/corpus (README, "How far a round
# may run ahead"): the real build/release/wynball under its own Xvfb with openbox, steered at
# random with xdotool for whole rounds (120 s of game clock and the end), with the disturbances
# asked for. Each round's recording is copied to OUTDIR/NAME.wvr (NAME-2.wvr, ... for rounds in a
# row) with a line about how it was made in OUTDIR/NAME.how. Takes a few minutes per round.
#
#   tools/corpus/record.sh [options] NAME [OUTDIR]        (OUTDIR: tests/corpus)
#
#   --hz N        pace the frames at N per second (WYNBALL_REFRESH_HZ), the display's rate else
#   --stress      stress-ng --cpu $(nproc) on every core for the whole recording
#   --stalls      now and then the game is stopped (SIGSTOP) for 0.2 to 1.2 s
#   --pauses      now and then F4, a few seconds, F4
#   --focus       now and then another window is activated, then the game again and F4
#   --modes       now and then Alt+Enter twice (window and back to full screen)
#   --rounds N    N rounds in a row, each started as soon as the one before ended
#   --credits     the (first) round is started right after viewing the credits
#   --hof         ranked rounds: a wynball-hof on 127.0.0.1 with SQLite, named in the settings
#   --seed N      the random steering's seed (default: from the name)
#   --screen WxH  the Xvfb screen's size (default 1024x768; the game starts full screen on it)
#   --note TEXT   added to the .how line (default: $CORPUS_NOTE), e.g. how many recordings ran beside it
#
# Every round ends with a name (the table is filled with results of -1000 points, so every round
# enters it): the kept recording is the row's replays/CODE.wvr, which a ranked round also sent to
# the server (the server's verdict is written into the .how line).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
hz="" stress="" stalls="" pauses="" focus="" modes="" rounds=1 credits="" hof="" seed="" note="${CORPUS_NOTE:-}" screen=1024x768
while [ $# -gt 0 ]; do
  case "$1" in
    --hz) hz="$2"; shift 2 ;;
    --stress) stress=1; shift ;;
    --stalls) stalls=1; shift ;;
    --pauses) pauses=1; shift ;;
    --focus) focus=1; shift ;;
    --modes) modes=1; shift ;;
    --rounds) rounds="$2"; shift 2 ;;
    --credits) credits=1; shift ;;
    --hof) hof=1; shift ;;
    --seed) seed="$2"; shift 2 ;;
    --note) note="$2"; shift 2 ;;
    --screen) screen="$2"; shift 2 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '2,27p' "$0" >&2; exit 2; }
NAME="$1"
OUT="$(mkdir -p "${2:-$root/tests/corpus}" && cd "${2:-$root/tests/corpus}" && pwd)"
BUILD_DIR="$root/build/release"
[ -x "$BUILD_DIR/wynball" ] || { echo "build/release/wynball is not built" >&2; exit 2; }
RANDOM=$((${seed:-$(cksum <<<"$NAME" | cut -d' ' -f1)} % 32768))

# shellcheck source=../../tests/e2e/lib.bash
source "$root/tests/e2e/lib.bash" "$BUILD_DIR/wynball" "$BUILD_DIR"
STRESS_PID="" HOF_PID="" OTHER_PID=""
finish() {
  [ -n "$STRESS_PID" ] && kill "$STRESS_PID" 2>/dev/null
  [ -n "$HOF_PID" ] && kill "$HOF_PID" 2>/dev/null
  [ -n "$OTHER_PID" ] && kill "$OTHER_PID" 2>/dev/null
  # A stopped game cannot end.
  [ -n "$GAME_PID" ] && kill -CONT "$GAME_PID" 2>/dev/null
  cleanup
}
trap finish EXIT
log() { echo "$(date -u +%H:%M:%S) $NAME: $*" >&2; }

# The table: ten rows of -1000 points, so that every round's result asks for a name.
python3 - "$DATA/score.hsf" <<'PY'
import struct, sys
def short(s):
    b = s.encode("latin-1")
    return bytes([len(b)]) + b + bytes(255 - len(b))
row = short("LEER") + struct.pack("<iid", -1000, 0, 46000.0) + short("LEER")
open(sys.argv[1], "wb").write(row * 10)
PY

if [ -n "$hof" ]; then
  "$BUILD_DIR/wynball-hof" --listen 127.0.0.1:0 --db "sqlite:$WORK/hof.sqlite" --rate 0 >"$WORK/hof.log" 2>&1 &
  HOF_PID=$!
  url=""
  for _ in $(seq 100); do
    url="$(grep -o 'http://127.0.0.1:[0-9]*' "$WORK/hof.log" || true)"
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || fail "wynball-hof did not start: $(cat "$WORK/hof.log")"
  mkdir -p "$CONFIG/wynball-vezozozi"
  printf '%s/\n' "$url" >"$CONFIG/wynball-vezozozi/hall-of-fame"
fi
if [ -n "$stress" ]; then
  stress-ng --cpu "$(nproc)" --quiet >/dev/null 2>&1 &
  STRESS_PID=$!
fi

start_xvfb "$screen"
start_wm
env_args=()
[ -n "$hz" ] && env_args+=(WYNBALL_REFRESH_HZ="$hz")
start_game "${env_args[@]}"
wait_state 0
if [ -n "$focus" ]; then
  xlogo -geometry 200x200+20+20 >/dev/null 2>&1 &
  OTHER_PID=$!
  OTHER=""
  for _ in $(seq 50); do
    OTHER="$(xdotool search --onlyvisible --class xlogo 2>/dev/null | head -n1)" || true
    [ -n "$OTHER" ] && break
    sleep 0.1
  done
  [ -n "$OTHER" ] || fail "no other window to activate"
  xdotool windowactivate --sync "$WINDOW" 2>/dev/null || true
fi

# The trace's last clock line: "N" or "N paused".
clock_now() { grep '^wynball: clock ' "$WORK/err" | tail -n1 | cut -d' ' -f3-; }
playing() { [ "$(last_state_line | cut -d' ' -f3)" = 2 ]; }
ms() { sleep "$(awk -v m="$1" 'BEGIN { printf "%.3f", m / 1000 }')"; }
between() { echo $(($1 + RANDOM % ($2 - $1 + 1))); }
# Makes sure the round runs (not paused), pressing F4 when it stands.
unpause() {
  for _ in 1 2 3; do
    sleep 0.3
    case "$(clock_now)" in *paused) key F4 ;; *) return 0 ;; esac
  done
}
front() { xdotool windowactivate --sync "$WINDOW" 2>/dev/null || xdotool windowfocus "$WINDOW" 2>/dev/null || true; }

ARROWS=(Up Down Left Right)
# One random thing a player does for a moment: fly (one or two arrows), throw, change broom, or
# one of the disturbances asked for.
act() {
  local pick=$((RANDOM % 100))
  if [ -n "$stalls" ] && [ "$pick" -lt 8 ]; then
    local t
    t="$(between 200 1200)"
    kill -STOP "$GAME_PID"
    ms "$t"
    kill -CONT "$GAME_PID"
    echo "stall $t ms" >>"$WORK/events"
  elif [ -n "$pauses" ] && [ "$pick" -ge 8 ] && [ "$pick" -lt 12 ]; then
    key F4
    ms "$(between 300 3000)"
    key F4
    unpause
    echo "pause" >>"$WORK/events"
  elif [ -n "$focus" ] && [ "$pick" -ge 12 ] && [ "$pick" -lt 16 ]; then
    xdotool windowactivate --sync "$OTHER" 2>/dev/null || xdotool windowfocus "$OTHER" 2>/dev/null || true
    ms "$(between 500 3000)"
    front
    sleep 0.3
    key F4
    unpause
    echo "focus" >>"$WORK/events"
  elif [ -n "$modes" ] && [ "$pick" -ge 16 ] && [ "$pick" -lt 20 ]; then
    key alt+Return
    ms "$(between 400 1500)"
    key alt+Return
    front
    echo "modes" >>"$WORK/events"
  elif [ "$pick" -lt 30 ]; then
    key space
  elif [ "$pick" -lt 34 ]; then
    hold x 0.15
  else
    local a="${ARROWS[RANDOM % 4]}" b="${ARROWS[RANDOM % 4]}"
    xdotool keydown "$a" keydown "$b"
    ms "$(between 150 1500)"
    xdotool keyup "$a" keyup "$b"
  fi
}

# Plays the round that runs now until it ends; disturbs it only while its clock shows more than 3
# seconds, so that it never ends paused.
play_round() {
  : >"$WORK/events"
  while playing; do
    local c
    c="$(clock_now)"
    c="${c%% *}"
    if [ -n "$c" ] && [ "$c" -gt 3 ]; then
      act
    else
      unpause
      sleep 0.3
    fi
  done
}

# After the round: the name, then the row's recording is kept as OUT/FILE.wvr.
keep_round() {
  local file="$1" how="$2"
  wait_state "[01]" 60
  local line score
  line="$(last_state_line)"
  score="$(cut -d' ' -f5 <<<"$line")"
  [ "$(cut -d' ' -f3 <<<"$line")" = 1 ] || fail "the round's result did not enter the table: $line"
  ls "$DATA/replays" >"$WORK/before" 2>/dev/null || true
  key C O R P U S Return
  wait_state 0 20
  local code=""
  for _ in $(seq 100); do
    code="$(ls "$DATA/replays" | grep -vxF -f "$WORK/before" | grep '\.wvr$' | head -n1 || true)"
    [ -n "$code" ] && break
    sleep 0.1
  done
  [ -n "$code" ] || fail "no recording of the row"
  cp "$DATA/replays/$code" "$OUT/$file.wvr"
  local verdict=""
  if [ -n "$hof" ]; then
    for _ in $(seq 300); do
      verdict="$(grep '^wynball: hof result ' "$WORK/err" | tail -n +"${HOF_SEEN:-1}" | tail -n1 || true)"
      [ -n "$verdict" ] && break
      sleep 0.1
    done
    HOF_SEEN=$(($(grep -c '^wynball: hof result ' "$WORK/err") + 1))
    verdict="; server: ${verdict#wynball: hof result }"
  fi
  local events
  events="$(sort "$WORK/events" | sed 's/ [0-9]* ms//' | uniq -c | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }')"
  local load
  load="$(cut -d' ' -f1-3 /proc/loadavg)"
  echo "$file.wvr: $how; score $score; disturbances: ${events:-none}; load average at the end $load$verdict" |
    tee "$OUT/$file.how"
  log "kept $file.wvr ($code)"
}

rate="${hz:-60}"; [ -n "$hz" ] || rate+=" (the display's rate)"
how="desktop, $rate Hz${stress:+, stress-ng --cpu $(nproc)}${stalls:+, stalls}${pauses:+, F4 pauses}"
how+="${focus:+, focus loss}${modes:+, window-mode switches}${hof:+, ranked through wynball-hof (SQLite)}"
[ "$rounds" -gt 1 ] && how+=", rounds in a row ($rounds)"
[ "$screen" != 1024x768 ] && how+=", on a $screen screen"
[ -n "$note" ] && how+=", $note"
for r in $(seq "$rounds"); do
  file="$NAME"
  [ "$r" -gt 1 ] && file="$NAME-$r"
  # A ranked round needs the session the game asks for at start and after every round.
  if [ -n "$hof" ]; then
    for _ in $(seq 300); do
      [ "$(grep -c '^wynball: hof session ready' "$WORK/err")" -ge "$r" ] && break
      sleep 0.1
    done
  fi
  mark
  extra=""
  if [ "$r" = 1 ] && [ -n "$credits" ]; then
    key Down Down Return
    wait_state 4
    sleep "$(between 2 6)"
    key Escape
    wait_state 0
    key Up Up Return
    extra=", started right after the credits"
  else
    key Return
  fi
  wait_state 2 20
  if [ -n "$hof" ] && [ "$(grep -c '^wynball: hof round ranked' "$WORK/err")" -lt "$r" ]; then
    fail "round $r is not ranked"
  fi
  log "round $r started"
  play_round
  keep_round "$file" "$how$extra"
done
key Escape
wait_exit 20 || true
