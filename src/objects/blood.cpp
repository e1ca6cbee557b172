#include "objects/blood.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/numeric.h"
#include "common/random.h"

namespace wv {

namespace {

// The blow's direction limited to -10 .. 10; a NaN (which no finite ball speed produces) counts
// as no direction rather than spreading into the particles.
double LimitDirection(double v) {
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, -10.0, 10.0);
}

}  // namespace

namespace particles {

void Advance(TParticle* ps, int count, uint8_t& active, int32_t frameRate, double gravity,
             double drag, int32_t vanishOneIn, int32_t lifeTicks) {
  if (active == 1 && frameRate > 0) {
    for (int i = 0; i < count; ++i) {
      TParticle& p = ps[i];
      // Every particle, alive or not, so the random draws do not depend on which have vanished.
      p.X += p.SpeedX * 35 / frameRate;
      p.Y += p.SpeedY * 35 / frameRate;
      // Gravity, drag and the vanishing chance are per update, not scaled by the frame rate.
      p.SpeedY += gravity;
      if (p.SpeedX > drag) p.SpeedX -= drag;
      if (p.SpeedX < -drag) p.SpeedX += drag;
      if (p.Age < std::numeric_limits<int32_t>::max()) p.Age += 1;
      if (Random(vanishOneIn) == 1) p.Alive = 0;
    }
  }
  // Whether or not the effect ran: it ends once the first particle outlived its ticks. The
  // product is taken in 64 bits so that no frame rate can overflow it.
  const double limit = double(int64_t(frameRate) * lifeTicks) / 35;
  if (double(ps[0].Age) > limit) active = 0;
}

}  // namespace particles

void TBlood::Spawn(double dirX, double dirY) {
  Active = 1;
  for (TParticle& p : Particles) {
    p.X = 0;
    p.Y = 0;
    p.SpeedX = LimitDirection(dirX);
    p.SpeedY = LimitDirection(dirY);
    // A jitter of up to 4 either way, x drawn before y.
    p.SpeedX += (0.5 - RandomReal()) * 8;
    p.SpeedY += (0.5 - RandomReal()) * 8;
    p.Big = Random(2) == 1 ? 0 : 1;
    p.Age = 0;
    p.Alive = 1;
  }
}

void TBlood::Update(int32_t frameRate) {
  // About 60 ticks of life at any frame rate; one in 50 particles vanishes per update.
  particles::Advance(Particles.data(), int(Particles.size()), Active, frameRate, 0.3, 0.1, 50, 60);
}

}  // namespace wv
