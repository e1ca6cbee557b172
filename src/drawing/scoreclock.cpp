/*
 * Formats the score and the remaining time as text and draws both with the picture font at fixed
 * top-left positions, using pattern 0 of the "font" picture as the glyph sheet.
 */
#include "drawing/scoreclock.h"

#include "drawing/fonttext.h"
#include "media/display.h"
#include "media/imagelist.h"

namespace wv {

std::string ScoreText(int32_t score) { return std::to_string(score); }

std::string ClockText(int32_t seconds) {
  if (seconds < 0) return "00:00";
  // With 125 seconds, part is 5 and the minutes 2, so the text becomes "0" + "2" + ":0" + "5" =
  // "02:05".
  const int32_t part = seconds % 60;
  std::string text = "0";
  text += std::to_string(seconds / 60);
  text += part < 10 ? ":0" : ":";
  text += std::to_string(part);
  return text;
}

void DrawScore(TDXDraw& display, TDXImageList& pictures, int32_t score) {
  DrawFontText(display.Surface(), pictures.Find("font").GetPatternSurface(0), 20, 10, ScoreText(score));
}

void DrawClock(TDXDraw& display, TDXImageList& pictures, int32_t seconds) {
  DrawFontText(display.Surface(), pictures.Find("font").GetPatternSurface(0), 530, 10, ClockText(seconds));
}

}  // namespace wv
