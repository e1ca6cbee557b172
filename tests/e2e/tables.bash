# Highscore tables for the file tests: writing fixtures and reading rows back, with od and dd.
# Sourced after lib.bash.

# write_table FILE SCORE: ten rows "LEER" with SCORE points and code "LEER". A negative SCORE
# lets a round of 0 points enter the table, so the name entry is reached without scoring.
write_table() {
  local f="$1" score="$2" row="$WORK/row.bin"
  local b0=$((score & 255)) b1=$(((score >> 8) & 255)) b2=$(((score >> 16) & 255)) b3=$(((score >> 24) & 255))
  {
    printf '\004LEER'; head -c 251 /dev/zero
    printf "$(printf '\\%03o\\%03o\\%03o\\%03o' "$b0" "$b1" "$b2" "$b3")"
    head -c 12 /dev/zero
    printf '\004LEER'; head -c 251 /dev/zero
  } >"$row"
  [ "$(stat -c %s "$row")" = 528 ] || fail "fixture row is $(stat -c %s "$row") bytes"
  : >"$f"
  for _ in $(seq 10); do cat "$row" >>"$f"; done
}

# row_name FILE K, row_score FILE K, row_code FILE K: the fields of row K (1 to 10).
row_string() { # FILE OFFSET
  local len
  len=$(od -An -tu1 -j "$2" -N 1 "$1" | tr -d ' ')
  dd if="$1" bs=1 skip=$(($2 + 1)) count="$len" status=none
}
row_name() { row_string "$1" $((528 * ($2 - 1))); }
row_code() { row_string "$1" $((528 * ($2 - 1) + 272)); }
row_score() { od -An -td4 -j $((528 * ($2 - 1) + 256)) -N 4 "$1" | tr -d ' '; }

# check_row FILE K NAME SCORE: the row holds NAME, SCORE and the score code of the two.
check_row() {
  local f="$1" k="$2" name="$3" score="$4" code
  [ "$(stat -c %s "$f")" = 5280 ] || fail "$f is $(stat -c %s "$f") bytes, not 5280"
  [ "$(row_name "$f" "$k")" = "$name" ] || fail "row $k name '$(row_name "$f" "$k")', not '$name'"
  [ "$(row_score "$f" "$k")" = "$score" ] || fail "row $k score $(row_score "$f" "$k"), not $score"
  code="$("$BIN" --score-code "$name" "$score")"
  [ "$(row_code "$f" "$k")" = "$code" ] || fail "row $k code '$(row_code "$f" "$k")', not '$code'"
}

# play_to_name_entry: a round of 0 points from the menu, ended with Esc, into a table whose
# rows are below 0: the name entry opens.
play_to_name_entry() {
  key Return
  wait_state 2
  hold Escape 0.4
  wait_state 1 10
}

# temp_files: temporary files a save left in the data folder.
temp_files() { find "$DATA" -name '*.tmp*' | sort; }

# menu_ready: the menu is shown and the game's window has the keyboard. The window is looked up
# again: the first one with the game's name may have been replaced while the display opened,
# and the window manager may still be busy with the new one.
menu_ready() {
  wait_state 0 "$@"
  WINDOW="$(xdotool search --all --pid "$GAME_PID" --name '^Wynball-Vezozozi$' | tail -n1)"
  [ -n "$WINDOW" ] || fail "the game has no window"
  timeout 5 xdotool windowactivate --sync "$WINDOW" >/dev/null 2>&1 || xdotool windowfocus "$WINDOW" || true
}
