// Drawing the glint burst: the live sparks, yellow turning red.
#include "objects/glintburst.h"

#include "media/display.h"
#include "media/turbopixels.h"

namespace wv {

void TGlintBurst::Draw(TDXDraw& display, int32_t centreX, int32_t centreY) {
  if (Active == 0) return;
  LockSurface(display.Surface());
  for (const TParticle& p : Particles) {
    if (p.Alive != 1) continue;
    // Yellow at the start, through orange toward red; the green starts over every 256 updates.
    uint8_t a = uint8_t(uint32_t(p.Age) & 0xFFu);
    if (a == 255) a = 0;
    particles::PutParticle(p, centreX, centreY, 255, uint8_t(255 - a), 0);
  }
  UnlockSurface();
}

}  // namespace wv
