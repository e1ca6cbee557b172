/*
 * Restore puts the recorded start into the round and reseeds the random source, so it comes before
 * the first Next. Next then walks frames and events in one pass: before each frame it hands out
 * every event whose Frame is at or below that frame's index, then the frame itself. Rate events
 * are never returned; they only set rate_, which every later frame carries until the next Rate.
 */
#include "rules/replay_cursor.h"

#include <algorithm>

#include "rules/start_check.h"

namespace wv {

void TReplayCursor::Restore(const TRoundRefs& r) const {
  CopyStart(replay_.Start, r);
  Rng().Seed(replay_.Start.RandomState);
}

TReplayCursor::TItem TReplayCursor::Next() {
  TItem item;
  // A replay whose States and Millis differ in length is walked only as far as the shorter one.
  const size_t frames = std::min(replay_.States.size(), replay_.Millis.size());
  while (frame_ < frames) {
    // Using <= rather than == means an event stamped with an earlier frame still comes out, before
    // the current frame, instead of being lost.
    if (event_ < replay_.Events.size() && replay_.Events[event_].Frame <= frame_) {
      const TReplayEvent& e = replay_.Events[event_++];
      item.Frame = uint32_t(frame_);
      item.At = e.At;
      switch (e.Kind) {
        case TReplayEventKind::Rate:
          rate_ = e.Value;
          continue;
        case TReplayEventKind::Tick:
          item.Kind = TKind::Tick;
          return item;
        case TReplayEventKind::Key:
          item.Kind = TKind::Key;
          item.Key = uint16_t(e.Value);
          return item;
        case TReplayEventKind::Restart:
          item.Kind = TKind::Restart;
          return item;
      }
      // An event of any other kind is skipped and the loop looks again at the same frame.
      continue;
    }
    item.Kind = TKind::Frame;
    item.Frame = uint32_t(frame_);
    item.States = StatesFromBits(replay_.States[frame_]);
    item.Rate = rate_;
    item.Millis = replay_.Millis[frame_];
    ++frame_;
    return item;
  }
  // Once the frames are used up, every later call returns End, and any events left are never read.
  item.Kind = TKind::End;
  item.Frame = uint32_t(frame_);
  return item;
}

}  // namespace wv
