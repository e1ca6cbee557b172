/*
 * DrawPlayfield paints one playing frame in a fixed layer order, all relative to the flyer's
 * rounded position, and ends with the overlay texts. Several of these texts can show at once.
 */
#include "shell/playfield.h"

#include "common/numeric.h"
#include "drawing/fonttext.h"
#include "drawing/scenery.h"
#include "drawing/scoreclock.h"

namespace wv {

void DrawPlayfield(TDXDraw& display, TDXImageList& pictures, TFlyer& flyer, TBalls& balls, TSparks& sparks,
                   TBroomchange& broomchange, int32_t score, int32_t clock, bool paused, int32_t secondsPlayed) {
  const int32_t x = Round(flyer.X), y = Round(flyer.Y);
  broomchange.Draw(display, pictures);
  // The goal is drawn twice, part 1 before the sparks, balls and flyer and part 0 after them, so
  // those appear between its two layers.
  DrawGoal(display, pictures, x, y, 1);
  sparks.Draw(display, pictures, x, y);
  balls.Draw(display, pictures, x, y);
  flyer.Draw(display, pictures);
  DrawGoal(display, pictures, x, y, 0);
  DrawPointers(display, pictures, x, y, Round(balls.Balls[3].X), Round(balls.Balls[3].Y));
  DrawScore(display, pictures, score);
  const TSurface& font = pictures.Find("font").GetPatternSurface(0);
  // A negative clock shows 0 together with Game Over.
  if (clock >= 0) {
    DrawClock(display, pictures, clock);
  } else {
    DrawClock(display, pictures, 0);
    DrawFontText(display.Surface(), font, 240, 180, "Game Over");
  }
  if (paused) DrawFontText(display.Surface(), font, 260, 180, "Pause");
  if (secondsPlayed < 3) DrawFontText(display.Surface(), font, 180, 180, "Und Los gehts");
}

}  // namespace wv
