#include "common/framerate.h"

#include <cmath>

namespace wv {

bool TFrameRateMeter::Tick(uint32_t now) {
  if (Opening) {
    // The tick that opens a period ends no interval in it, so it is not counted.
    Opening = false;
    MeasureStart = now;
    return false;
  }
  ++Ticks;
  const uint32_t elapsed = now - MeasureStart;
  if (elapsed < 1000) return false;
  // Ticks per second over the period, rounded half to even.
  FrameRate = int32_t(std::nearbyint(double(Ticks) * 1000.0 / double(elapsed)));
  Ticks = 0;
  MeasureStart = now;
  return true;
}

}  // namespace wv
