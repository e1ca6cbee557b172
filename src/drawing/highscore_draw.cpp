// Writing the highscore table with the display's text canvas.
#include "objects/highscore.h"

#include "media/display.h"

namespace wv {

void THighscore::Draw(TDXDraw& display, int32_t x, int32_t y) const {
  TCanvas& canvas = display.Canvas();
  for (const THighscoreText& t : Texts(x, y)) canvas.TextOut(t.x, t.y, t.text);
  canvas.Release();
}

}  // namespace wv
