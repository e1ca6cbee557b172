#include "objects/glintburst.h"

#include "common/random.h"

namespace wv {

void TGlintBurst::Start() {
  Active = 1;
  for (TParticle& p : Particles) {
    p.X = 0;
    p.Y = 0;
    // Each component within -7.5 .. 7.5, x drawn before y.
    p.SpeedX = (0.5 - RandomReal()) * 15;
    p.SpeedY = (0.5 - RandomReal()) * 15;
    p.Big = Random(2) == 1 ? 0 : 1;
    p.Age = 0;
    p.Alive = 1;
  }
}

void TGlintBurst::Update(int32_t frameRate) {
  // About 50 ticks of life at any frame rate; one in 60 sparks vanishes per update.
  particles::Advance(Particles.data(), int(Particles.size()), Active, frameRate, 0.2, 0.05, 60, 50);
}

}  // namespace wv
