// Drawing the balls: the glint burst around the flyer, then each loose ball at its place.
#include "objects/balls.h"

#include <algorithm>

#include "common/numeric.h"
#include "media/display.h"
#include "media/imagelist.h"

namespace wv {

namespace {

// A screen coordinate computed in 64 bits and kept well inside int32.
int32_t ScreenCoord(int64_t v) {
  constexpr int64_t kLimit = int64_t(1) << 30;
  return int32_t(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

void TBalls::Draw(TDXDraw& display, TDXImageList& pictures, int32_t fx, int32_t fy) {
  Burst.Draw(display, 320, 240);
  TSurface& dest = display.Surface();
  for (const TBallRecord& b : Balls) {
    if (b.Free != 1) continue;  // the held orb is not drawn
    const int32_t sx = ScreenCoord(int64_t(Round(b.X)) + 320 - fx);
    const int32_t sy = ScreenCoord(int64_t(fy) + 240 - Round(b.Y));
    if (b.Kind == 2 || b.Kind == 3) {
      pictures.Find("Balls").Draw(dest, sx, sy, 0);
    } else if (b.Kind == 0) {
      if (GoalFade == 0) {
        pictures.Find("Balls").Draw(dest, sx, sy, 1);
      } else {
        // Fading out after a goal: 249 right after it, 0 at the last step.
        pictures.Find("Balls").DrawAlpha(dest, TRect{sx, sy, sx + 15, sy + 15}, 1, 255 - 3 * int32_t(GoalFade));
      }
    } else if (b.Kind == 1) {
      pictures.Find("glint").Draw(dest, sx, sy, GlintFrame);
    }
  }
}

}  // namespace wv
