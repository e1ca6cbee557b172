// Drawing the flyer: its blood splash, the rider at the screen centre and its mirror images near
// the field's edges.
#include "objects/flyer.h"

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

void TFlyer::Draw(TDXDraw& display, TDXImageList& pictures) {
  Blood.Draw(display, 320, 240);

  const int32_t t = Tilt();
  TPictureCollectionItem& right = pictures.Find(Carrying ? "FlyerRechtsCarry" : "FlyerRechtsNormal");
  TPictureCollectionItem& left = pictures.Find(Carrying ? "FlyerLinksCarry" : "FlyerLinksNormal");
  TPictureCollectionItem& own = FacingRight ? right : left;
  TPictureCollectionItem& other = FacingRight ? left : right;
  const int32_t ownAngle = FacingRight ? -t : t;
  const int32_t otherAngle = FacingRight ? t : -t;
  TSurface& dest = display.Surface();

  // Blinks while protected after a hit: hidden when the count's last digit is 6 to 9.
  if (!(Mod(Invulnerable, 10) > 5)) {
    own.DrawRotate(dest, 320, 240, 60, 40, Frame, 0.5, 0.5, ownAngle);
  }

  // Mirror images near the edges, with the picture of the other facing: beside the flyer at world
  // x 4020 or -20, and upside down at world height 2030.
  const int64_t ix = Round(X);
  const int64_t iy = Round(Y);
  if (4000 - ix < 340) {
    other.DrawRotateAlpha(dest, ScreenCoord(4340 - ix), 240, 60, 40, Frame, 0.5, 0.5, otherAngle, 60);
  } else if (ix < 340) {
    other.DrawRotateAlpha(dest, ScreenCoord(300 - ix), 240, 60, 40, Frame, 0.5, 0.5, otherAngle, 60);
  }
  if (2000 - iy < 240) {
    other.DrawRotateAlpha(dest, 320, ScreenCoord(iy - 1790), 60, 40, Frame, 0.5, 0.5, 128 + otherAngle, 60);
  }
}

}  // namespace wv
