#include "common/framerate.h"

#include <cmath>

namespace wv {

bool TFrameRateMeter::Tick(uint32_t now) {
  ++Ticks;
  uint32_t elapsed = now - MeasureStart;
  if (elapsed == 0) elapsed = 1;
  if (elapsed < 1000) return false;
  // Ticks per second over the period, rounded half to even.
  FrameRate = int32_t(std::nearbyint(double(Ticks) * 1000.0 / double(elapsed)));
  Ticks = 0;
  MeasureStart = now;
  return true;
}

}  // namespace wv
