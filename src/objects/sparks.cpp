#include "objects/sparks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/costable.h"
#include "common/numeric.h"
#include "common/random.h"
#include "objects/flyer.h"

namespace wv {

namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

}  // namespace

void TSparks::Update(const TFlyer& flyer) {
  if (EmitTick < kInt32Max) EmitTick += 1;

  // Speed class, kept as its low 8 bits like a byte.
  const uint8_t v =
      uint8_t(uint32_t(Round(std::sqrt(flyer.SpeedX * flyer.SpeedX + flyer.SpeedY * flyer.SpeedY))) & 0xFFu);
  const double d = v > 0 ? flyer.SpeedY / v : 1000.0;
  // Elevation of the broom's tail, in 256ths of a turn. MaxSpeed is 0 only before the flyer's
  // first update; the trail then counts as level.
  const int32_t e = flyer.MaxSpeed > 0 ? Round(45 / flyer.MaxSpeed * flyer.SpeedY * d) : 0;
  int32_t ox = Round(Cos256(e) * 30);
  if (flyer.SpeedX < 0) ox = -ox;
  int32_t oy = Round(Sin256(e) * 30);
  if (flyer.SpeedY < 0) oy = -oy;

  // At least one spark per second at rest, more the faster the flyer is.
  if (flyer.FrameRate > 0 && EmitTick >= flyer.FrameRate / (4 * int32_t(v) + 1)) {
    EmitTick = 0;
    LastSlot += 1;
    if (LastSlot > 99 || LastSlot < 0) LastSlot = 0;
    TSparkRecord& s = Sparks[size_t(LastSlot)];
    // The random draws in this order: x jitter, y jitter, vertical drift, horizontal drift.
    const int32_t jitterX = Random(10);
    const int32_t jitterY = Random(10);
    const int32_t driftY = Random(80);
    const int32_t driftX = Random(100);
    s.Kind = flyer.Broom.Index;
    s.X = double(int64_t(Round(flyer.X)) - ox + jitterX - 5);
    s.Y = double(int64_t(Round(flyer.Y)) - oy + jitterY - 5);
    s.SpeedY = double(driftY) / 100 - 0.5;
    s.SpeedX = double(driftX) / 100 - 0.5;
    s.Age = 0;
    // About 50 ticks of life; saturated for absurd frame rates.
    s.Life = int32_t(std::min<int64_t>(int64_t(flyer.FrameRate) * 50 / 35, kInt32Max));
    s.Fade = 0;
    s.Alive = true;
  }

  for (TSparkRecord& s : Sparks) {
    if (!s.Alive) continue;
    if (s.Age < kInt32Max) s.Age += 1;
    s.Y += s.SpeedY;
    s.X += s.SpeedX;
    if (s.Age == s.Life) s.Alive = false;
    // The pattern steps every fifth of the life. Below 5 updates of life (frame rates 1 to 3)
    // a fifth is 0 updates: the pattern then steps every update.
    const int32_t fadeStep = std::max<int32_t>(s.Life / 5, 1);
    if (s.Age % fadeStep == 0 && s.Fade < 255) s.Fade += 1;
  }
}

}  // namespace wv
