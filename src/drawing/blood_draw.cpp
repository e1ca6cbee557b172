// Drawing the blood splash, and the particle writing it shares with the glint burst.
#include "objects/blood.h"

#include <algorithm>

#include "common/numeric.h"
#include "media/display.h"
#include "media/turbopixels.h"

namespace wv {

namespace {

// Screen coordinate centre + Round(offset), kept well inside int32 so that the neighbours of a
// cross (+-1) can never overflow, however far a particle has flown.
int32_t ScreenCoord(int32_t centre, double offset) {
  constexpr int64_t kLimit = int64_t(1) << 30;
  const int64_t v = int64_t(centre) + int64_t(Round(offset));
  return int32_t(std::clamp(v, -kLimit, kLimit));
}

}  // namespace

namespace particles {

void PutParticle(const TParticle& p, int32_t centreX, int32_t centreY, uint8_t r, uint8_t g, uint8_t b) {
  const int32_t px = ScreenCoord(centreX, p.X);
  const int32_t py = ScreenCoord(centreY, p.Y);
  if (p.Big == 1) {
    PutPixel(px, py - 1, r, g, b);
    PutPixel(px, py, r, g, b);
    PutPixel(px, py + 1, r, g, b);
    PutPixel(px - 1, py, r, g, b);
    PutPixel(px + 1, py, r, g, b);
  } else {
    PutPixel(px, py, r, g, b);
  }
}

}  // namespace particles

void TBlood::Draw(TDXDraw& display, int32_t centreX, int32_t centreY) {
  if (Active == 0) return;
  LockSurface(display.Surface());
  for (const TParticle& p : Particles) {
    if (p.Alive != 1) continue;
    // Light red at the spawn, darkening to pure red over 100 updates.
    const uint8_t fade = p.Age >= 0 && p.Age < 100 ? uint8_t(100 - p.Age) : 0;
    particles::PutParticle(p, centreX, centreY, 255, fade, fade);
  }
  UnlockSurface();
}

}  // namespace wv
