// The recorded times of a round against the game's two timers, simulated over them: the frame
// timer's measurement (the rate each frame must use), the one-second timer (when the clock must
// tick; it stands still while the round is paused and goes on where its second stood), how densely
// frames may follow one another, and the pace: how far the game time the frames advance may run
// ahead of the time the clock counted. Inside the rules library; the verifier drives it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/framerate.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"

namespace wv {

// The pace. Each frame that moves the flyer and the balls advances the game by one second divided
// by the rate it uses, measured over the second before. The rules let an honest game run a little
// ahead of the clock: after a slower second the frames of the next one advance more than their
// time. Most of all at a round's start right after the credits, whose 25 frames a second are the
// rate the round's first second uses: on a 240-Hz display that second brings 9.6 s of game time.
// Over a round, the game time may run ahead of the time the one-second timer counted (the time
// played with the round going on, less what the timer drops after a stall of two seconds or more)
// by at most kPaceSlackSeconds plus kPaceSlackShare of that time. Chosen from real rounds (README,
// "How far a round may run ahead"): what a recording forged for speed can gain is this bound and
// no more.
inline constexpr double kPaceSlackSeconds = 9.0;
inline constexpr double kPaceSlackShare = 0.02;
struct TPaceBound {
  double SlackSeconds = kPaceSlackSeconds;
  double Share = kPaceSlackShare;
};
// Frames come at most once a millisecond on average, with this many more in a burst: the frame
// timer reads a millisecond clock and no display runs faster. It also bounds the work a recording
// can ask of the verifier per second of recorded play.
inline constexpr uint32_t kMaxFramesPerSecond = 1000;
inline constexpr uint32_t kFrameBurst = 1000;

class TTimeCheck {
 public:
  explicit TTimeCheck(const TRoundStart& start, TPaceBound bound = {});

  // An event between frames. pauseToggled: a key that paused the round or let it go on. False
  // (with Broken() set) when the recording breaks a rule.
  bool Event(const TReplayCursor::TItem& item, bool pauseToggled, uint32_t nextMillis, bool haveNext);
  // A frame: it must come when the frames before allow and use the rate the frame timer measures.
  bool Frame(const TReplayCursor::TItem& item);
  // After a frame that moved the flyer and the balls at its rate: the game time it advanced.
  // drifting: the frame had no measured rate and the flyer was moving (it then drifts a whole
  // step of 35 frames a second).
  bool Moved(const TReplayCursor::TItem& item, bool drifting);

  const std::string& Broken() const { return broken_; }
  double GameSeconds() const { return game_; }
  // The time the clock counted, in milliseconds, and the most the game ran ahead of it.
  int64_t CountedMillis() const { return counted_; }
  double MostAhead() const { return mostAhead_; }
  // The most it ran ahead over any stretch of the round (from wherever it stood behind before).
  double LargestRise() const { return largestRise_; }

 private:
  bool Fail(std::string why);
  void Count(int64_t until);
  std::string WhereAhead() const;

  TPaceBound bound_;
  TFrameRateMeter meter_;
  bool clockRunning_;
  int64_t periodStart_;         // where the one-second timer's running second began
  int64_t progress_ = 0;        // while paused: how far that second had come
  int64_t last_ = 0;            // the time of the frame before
  uint32_t lastAt_ = 0;         // the last event's time after it
  uint32_t ticks_ = 0;
  uint64_t frames_ = 0;
  bool tickDue_ = false;
  int64_t counted_ = 0;         // the time the clock counted
  int64_t countFrom_ = 0;       // counted up to here
  double game_ = 0;
  double mostAhead_ = 0;
  double leastAhead_ = 0;
  double largestRise_ = 0;
  std::vector<double> gainBySecond_;  // how much each second of the clock ran ahead
  std::string broken_;
};

}  // namespace wv
