#include "drawing/credits.h"

#include "media/display.h"

namespace wv {

const std::array<const char*, 27> kCreditsLines = {
    "Wynball ist ein ausgedachter Sport auf fliegenden Besen: Er wurde",  // 0
    "eigens f\xFCr dieses Spiel erfunden und ist nirgends sonst zu Hause.",  // 1
    "",  // 2
    "Wynball Vezozozi ist ein kleines Projekt unseres Studios, an dem",  // 3
    "wir weiter arbeiten: Es wird gepflegt und verbessert.",  // 4
    "Die Arbeit daran begann im Dezember 2026.",  // 5
    "Das Spiel ist f\xFCr alle kostenlos und kann auf seiner Webseite",  // 6
    "frei heruntergeladen werden.",  // 7
    "",  // 8
    "Spieldesign, Programmcode und Grafik: das Wynball-Vezozozi-Team",  // 9
    "Fragen und Anregungen bitte an <team@wynball-vezozozi.example>",  // 10
    "",  // 11
    "",  // 12
    "Dank geht an:",  // 13
    "",  // 14
    "Sam Lantinga und die SDL-Mitwirkenden - SDL f\xFCr Grafik, Ton, Eingabe",  // 15
    "Das Wynball-Vezozozi-Team - die Musik, f\xFCr dieses Spiel geschrieben",  // 16
    "Red Hat - die Liberation-Schriften, Vorlage unserer Schriftgrafik",  // 17
    "Das Wynball-Vezozozi-Team - das Verfahren der Punktecodes",  // 18
    "Die FluidSynth-Entwickler - der Synthesizer, der die Musik spielt",  // 19
    "Tim Brechbill - die General-MIDI-Klangbank TimGM6mb",  // 20
    "",  // 21
    "",  // 22
    "Viele der Genannten haben sehenswerte Webseiten; die Links dazu",  // 23
    "stehen auf der Webseite von Wynball Vezozozi.",  // 24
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
  canvas.Release();
}

}  // namespace wv
