#pragma once
#include <cstddef>
#include <cstdint>

#include "rules/replay.h"

namespace wv {

// Walks a replay in recorded order: the events before each frame, then the frame.
class TReplayCursor {
 public:
  enum class TKind : uint8_t { Frame, Tick, Key, Restart, End };
  struct TItem {
    TKind Kind = TKind::End;
    uint32_t Frame = 0;        // the frame's index, or the frame the event comes before
    TDXInputStates States;     // a frame's held states
    int32_t Rate = 0;          // a frame's measured frame rate
    uint32_t Millis = 0;       // a frame's milliseconds since the frame before
    uint32_t At = 0;           // an event's milliseconds since the frame before
    uint16_t Key = 0;
  };
  explicit TReplayCursor(const TReplay& replay) : replay_(replay) {}
  // Copies the start state into the round and seeds the random source with it.
  void Restore(const TRoundRefs& round) const;
  // The next item; End after the last frame (and events after it are ignored).
  TItem Next();

 private:
  const TReplay& replay_;
  size_t frame_ = 0, event_ = 0;
  int32_t rate_ = 0;
};

}  // namespace wv
