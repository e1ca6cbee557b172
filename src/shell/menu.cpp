/*
 * Tmenue keeps the selected entry between 1 and ItemCount. HandleKey moves that entry with
 * wrapping and reports Enter, and Description gives each entry's line. Draw paints the background,
 * the logo, the entry pictures, the description line (or Notice) with a shadow and a small help
 * hint, then flips.
 */
#include "shell/menu.h"

#include "common/numeric.h"
#include "media/input.h"

namespace wv {

// The arithmetic is done in an int so that Up from entry 1 reaches 0 and wraps to ItemCount (5)
// rather than wrapping the uint8_t; Down from 5 gives 6 and wraps to 1.
uint8_t Tmenue::HandleKey(uint16_t key) {
  int selected = Selected;
  if (key == VK_DOWN) ++selected;
  if (key == VK_UP) --selected;
  if (selected < 1) selected = ItemCount;
  else if (selected > ItemCount) selected = 1;
  Selected = uint8_t(selected);
  // Selected is at least 1 after the wrap, so a returned 0 never names an entry.
  return key == VK_RETURN ? Selected : 0;
}

std::string Tmenue::Description(int entry) {
  switch (entry) {
    case 1: return "Startet eine neue Runde Wynball Vezozozi";
    case 2: return "Zeigt die lokale Highscore";
    case 3: return "Zeigt Informationen zum Spiel";
    // The literal is split so that the hex escape ends there; otherwise the following 'f' letters
    // would be read as more hex digits.
    case 4: return "Versucht die Wynball Vezozozi Website zu \xF6" "ffnen";
    case 5: return "Beendet Wynball Vezozozi";
    default: return "Error: Illegal Selection";
  }
}

void Tmenue::Draw(TDXDraw& display, TDXImageList& pictures) {
  display.Surface().Fill(0);
  TCanvas& canvas = display.Canvas();
  canvas.FontColor = TColor{0, 0, 0};
  canvas.FontSize = 14;
  pictures.Find("MenueBack").Draw(display.Surface(), 0, 0, 0);
  TPictureCollectionItem& logo = pictures.Find("logo");
  logo.Draw(display.Surface(), 320 - Div(logo.Width(), 2), 0, 0);
  TPictureCollectionItem& items = pictures.Find("MenueItems");
  for (int i = 1; i <= ItemCount; ++i)
    items.Draw(display.Surface(), ItemLeft, ItemTop + (i - 1) * 45, i == Selected ? 2 * (i - 1) + 1 : 2 * (i - 1));
  const std::string text = Notice.empty() ? Description(Selected) : Notice;
  const int x = Div(640 - canvas.TextWidth(text), 2);
  canvas.TextOut(x - 2, display.Height() - 32, text);  // the shadow, 2 pixels up and left
  canvas.FontColor = TColor{72, 164, 255};
  canvas.TextOut(x, display.Height() - 30, text);
  // Where the keys, the pad's buttons and the settings are explained: small, in the corner.
  canvas.FontSize = 10;
  const char* help = "F1, H oder Y: Hilfe";
  const int hx = 636 - canvas.TextWidth(help);
  canvas.FontColor = TColor{0, 0, 0};
  canvas.TextOut(hx + 1, display.Height() - 15, help);
  canvas.FontColor = TColor{72, 164, 255};
  canvas.TextOut(hx, display.Height() - 16, help);
  canvas.FontSize = 14;
  canvas.Release();
  display.Flip();
}

}  // namespace wv
