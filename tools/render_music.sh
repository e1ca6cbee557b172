#!/usr/bin/env bash
# Renders the game's MIDI music to Ogg Vorbis, for the builds that have no MIDI synthesiser (the
# browser, Windows): the file through FluidSynth with the General MIDI sound font the desktop game
# uses, so it sounds as there. Does nothing while OUT is newer than the MIDI file.
# Usage: tools/render_music.sh MIDI OUT.ogg
set -euo pipefail
mid="$1"
out="$2"
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
if [ -s "$out" ] && [ ! "$mid" -nt "$out" ]; then exit 0; fi
fluidsynth -ni -q -r 44100 -F "$out.wav" "$soundfont" "$mid" >/dev/null
oggenc -Q -q 1 -o "$out.new" "$out.wav"
rm -f "$out.wav"
mv "$out.new" "$out"
