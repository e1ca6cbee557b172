#include "drawing/credits.h"

#include "media/display.h"

namespace wv {

const std::array<const char*, 27> kCreditsLines = {
    "Wynball ist ein erdachter Sport auf fliegenden Besen,",  // 0
    "erfunden f\xFCr dieses Spiel und nirgends sonst zu Hause.",  // 1
    "",  // 2
    "Wynball Vezozozi ist ein kleines Projekt unseres Studios",  // 3
    "und wird weiter gepflegt und verbessert.",  // 4
    "Die Arbeit daran begann im Dezember 2026.",  // 5
    "Das Spiel ist f\xFCr alle kostenlos; alles dar\xFC" "ber steht",  // 6
    "auf der Webseite von Wynball Vezozozi.",  // 7
    "",  // 8
    "Spieldesign, Programm und Grafik: das Wynball-Vezozozi-Team",  // 9
    "Kontakt: <team@wynball-vezozozi.example>",  // 10
    "",  // 11
    "",  // 12
    "Dank geht an:",  // 13
    "",  // 14
    "Sam Lantinga und die SDL-Mitwirkenden - SDL: Bild, Ton, Eingabe",  // 15
    "Das Wynball-Vezozozi-Team - die Musik dieses Spiels",  // 16
    "Red Hat - die Liberation-Schriften, Vorlage der Schriftgrafik",  // 17
    "Das Wynball-Vezozozi-Team - das Verfahren der Score-Codes",  // 18
    "Die FluidSynth-Entwickler - der Synthesizer f\xFCr die Musik",  // 19
    "Tim Brechbill - die General-MIDI-Klangbank TimGM6mb",  // 20
    "",  // 21
    "",  // 22
    "Viele der Genannten haben sehenswerte Webseiten; die Links",  // 23
    "dazu stehen auf der Webseite von Wynball Vezozozi.",  // 24
    "",  // 25
    "Viel Spa\xDF!!!",  // 26
};

std::vector<std::pair<int, int>> CreditsLinesAt(int32_t frame) {
  std::vector<std::pair<int, int>> shown;
  for (int i = 0; i < int(kCreditsLines.size()); ++i) {
    // Both bounds are small, and frame > 20 * i >= 0 keeps 480 - frame in range.
    if (20 * i < frame && frame < 400 + 20 * i) shown.emplace_back(i, 480 - frame + 20 * i);
  }
  return shown;
}

void DrawCredits(TDXDraw& display, int32_t frame) {
  TCanvas& canvas = display.Canvas();
  for (const auto& [line, y] : CreditsLinesAt(frame)) canvas.TextOut(20, y, kCreditsLines[size_t(line)]);
  // The canvas is released once all of the frame's lines are written, and not between lines.
  canvas.Release();
}

}  // namespace wv
