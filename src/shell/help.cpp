/*
 * Builds and draws the help screen: a fixed table of keyboard and pad controls, then the settings
 * rows with their values, a file line and a notice. HandleKey moves the selection through the
 * settings rows, wrapping at both ends, and returns which way the selected setting should change.
 * Draw reads Values, FileLine and Notice as they stand when it is called. HomeRelative shortens a
 * path under the home folder so that it starts with a tilde.
 */
#include "shell/help.h"

#include "common/numeric.h"
#include "drawing/fonttext.h"
#include "media/input.h"

namespace wv {

const std::vector<TControlsRow>& ControlsTable() {
  // The rows are built once, on the first call, and each caller gets that same vector. Each row is
  // the action, its keys and its pad buttons; an empty pad text leaves that cell blank. A literal
  // is split after a hex escape that is followed by a hex letter ("\xF6" "ffnen"), because the
  // escape would otherwise take those letters in.
  static const std::vector<TControlsRow> rows = {
      {"Fliegen", "Pfeiltasten, W A S D, Ziffernblock", "linker Stick, Steuerkreuz"},
      {"Orb werfen", "Leertaste, Z, Ziffernblock 5", "A"},
      {"Besen wechseln", "X, Enter, 0", "B, X"},
      {"Pause", "F4", "Start"},
      {"Musik, Bildrate an oder aus", "F2, F3", ""},
      {"Runde beenden", "Esc", "Back"},
      {"Men\xFC: w\xE4hlen, \xF6" "ffnen", "Pfeiltasten, Enter", "Steuerkreuz, A"},
      {"Spiel beenden", "Esc im Men\xFC", "Back zweimal im Men\xFC"},
      {"Name: Buchstabe", "A bis Z, Leertaste", "hoch/runter, dann rechts oder A"},
      {"Name: l\xF6schen, fertig", "R\xFC" "cktaste, Enter", "links oder B, Start"},
      {"Highscore, Credits verlassen", "Esc", "Back, B"},
      {"Hilfe und Einstellungen", "F1 oder H im Men\xFC", "Y im Men\xFC"},
      {"Musik leiser, lauter", "F5, F6 im Men\xFC", "hier: Musik"},
      {"Effekte leiser, lauter", "F7, F8 im Men\xFC", "hier: Effekte"},
      {"Bild: scharf oder f\xFCllend", "F9 im Men\xFC", "hier: Bild"},
      {"Vollbild oder Fenster", "Alt+Enter, F11", "hier: Anzeige"},
  };
  return rows;
}

const char* THelpScreen::SettingName(int row) {
  switch (row) {
    case hsMusic: return "Musik";
    case hsEffects: return "Effekte";
    case hsPicture: return "Bild";
    case hsWindow: return "Anzeige";
    // A row outside the named settings gets an empty name.
    default: return "";
  }
}

int THelpScreen::HandleKey(uint16_t key) {
  // The wrap runs after every key, so a Selected value out of range is also reset. From row 0,
  // VK_UP gives -1 and selects hsCount - 1.
  int selected = Selected;
  if (key == VK_DOWN) ++selected;
  if (key == VK_UP) --selected;
  if (selected < 0) selected = hsCount - 1;
  else if (selected >= hsCount) selected = 0;
  Selected = uint8_t(selected);
  if (key == VK_LEFT) return -1;
  if (key == VK_RIGHT || key == VK_RETURN || key == VK_SPACE) return 1;
  return 0;
}

std::string HomeRelative(const std::string& path, const std::string& home) {
  std::string h = home;
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  // Trailing slashes are trimmed first, so with home "/home/u/" the path "/home/u/x" becomes
  // "~/x". "/home/ux" stays as it is because the next character is not a slash. A path equal to
  // home stays as it is, and a home of "/" never matches.
  if (h.size() > 1 && path.size() > h.size() && path.compare(0, h.size(), h) == 0 && path[h.size()] == '/')
  {
    std::string out(1, '~');
    out.append(path, h.size(), std::string::npos);
    return out;
  }
  return path;
}

void THelpScreen::Draw(TDXDraw& display, TDXImageList& pictures) const {
  TSurface& surface = display.Surface();
  surface.Fill(0);
  pictures.Find("MenueBack").Draw(surface, 0, 0, 0);
  // The night sky under the heading dimmed to a quarter, so the small text reads on it.
  for (int y = 58; y < surface.Height(); ++y) {
    uint16_t* row = surface.Row(y);
    // Shifting right by two quarters each channel of the 16-bit pixel. The mask clears the bits
    // that slid down from one channel into the next.
    for (int x = 0; x < surface.Width(); ++x) row[x] = uint16_t((row[x] >> 2) & 0x39E7);
  }
  DrawFontText(surface, pictures.Find("font").GetPatternSurface(0), 40, 14, "Hilfe und Einstellungen");
  TCanvas& canvas = display.Canvas();
  const TColor text{72, 164, 255}, heading{255, 188, 64}, shadow{0, 0, 0};
  // The canvas font is saved here and restored before the canvas is released.
  const int size = canvas.FontSize;
  const TColor colour = canvas.FontColor;
  // Every text over a black shadow, one pixel down and right, so it reads on the picture.
  auto write = [&](int x, int y, const std::string& s, TColor c) {
    canvas.FontColor = shadow;
    canvas.TextOut(x + 1, y + 1, s);
    canvas.FontColor = c;
    canvas.TextOut(x, y, s);
  };
  // The x positions of the three columns and the line spacing.
  constexpr int kAction = 20, kKeys = 212, kPad = 432, kLine = 15;
  canvas.FontSize = 10;
  int y = 66;
  write(kAction, y, "Was", heading);
  write(kKeys, y, "Tastatur", heading);
  write(kPad, y, "Gamepad", heading);
  for (const TControlsRow& row : ControlsTable()) {
    y += kLine;
    write(kAction, y, row.action, text);
    write(kKeys, y, row.keys, text);
    write(kPad, y, row.pad, text);
  }
  y += kLine + 2;
  write(kAction, y, "Gamepad-Kn\xF6pfe nach ihrer Lage: A unten, B rechts, X links, Y oben "
                    "(Kreuz, Kreis, Quadrat, Dreieck)", text);
  y += kLine + 8;
  canvas.FontSize = 12;
  write(kAction, y, "Einstellungen: hoch/runter w\xE4hlen, links/rechts \xE4ndern", heading);
  for (int row = 0; row < hsCount; ++row) {
    y += 17;
    const TColor c = row == Selected ? heading : text;
    if (row == Selected) write(kAction, y, ">", c);
    write(kAction + 16, y, SettingName(row), c);
    write(kAction + 110, y, Values[size_t(row)], c);
  }
  canvas.FontSize = 10;
  y += 21;
  if (!FileLine.empty()) write(kAction, y, FileLine, text);
  // What the last change did, and at the right how to leave.
  if (!Notice.empty()) write(kAction, 457, Notice, heading);
  const char* back = "Zur\xFC" "ck ins Men\xFC: Esc, F1, H, Back oder B";
  // Right-aligned, so that the text ends at x = 620.
  write(620 - canvas.TextWidth(back), 457, back, text);
  canvas.FontSize = size;
  canvas.FontColor = colour;
  canvas.Release();
  display.Flip();
}

}  // namespace wv
