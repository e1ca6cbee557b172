// How the frame timer measures the frame rate the flight model scales its speeds with: the
// frame-to-frame intervals of a period of at least one second. One measurement for the game's
// timer and for the replay verifier, which recomputes every frame's rate from the recorded frame
// times.
#pragma once
#include <cstdint>

namespace wv {

struct TFrameRateMeter {
  uint32_t MeasureStart = 0;  // milliseconds: the tick that opened the running period
  int64_t Ticks = 0;          // ticks counted in it since (each ends one interval)
  bool Opening = true;        // the next tick opens a period
  int32_t FrameRate = 0;      // the last completed measurement; 0 before the first

  // The timer was started or its window activated again: the next tick opens a new period, the
  // ticks of the unfinished one are dropped (they belong to no measured time).
  void Restart(uint32_t now) {
    MeasureStart = now;
    Opening = true;
    Ticks = 0;
  }
  // One tick at now. A period opens at a tick and counts the ticks after it, so n ticks are n
  // frame-to-frame intervals; once it has lasted a second or more, FrameRate becomes its ticks per
  // second, rounded half to even, and a new period opens at now. True when a measurement completed.
  bool Tick(uint32_t now);
};

}  // namespace wv
