// How the frame timer measures the frame rate the flight model scales its speeds with: the ticks
// of a period of at least one second. One measurement for the game's timer and for the replay
// verifier, which recomputes every frame's rate from the recorded frame times.
#pragma once
#include <cstdint>

namespace wv {

struct TFrameRateMeter {
  uint32_t MeasureStart = 0;  // milliseconds: where the running period began
  int64_t Ticks = 0;          // ticks counted in it
  int32_t FrameRate = 0;      // the last completed measurement; 0 before the first

  // The timer was started or its window activated again: the period starts over at now. The
  // ticks already counted are kept, so the first measurement after a start includes them.
  void Restart(uint32_t now) { MeasureStart = now; }
  // One tick at now. Once the period has lasted a second or more, FrameRate becomes its ticks per
  // second, rounded half to even, and a new period begins at now. True when a measurement
  // completed.
  bool Tick(uint32_t now);
};

}  // namespace wv
