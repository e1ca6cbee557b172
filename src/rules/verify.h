// Checking a recording against the rules: replayed headless, its start, its times and its end.
#pragma once
#include <cstdint>
#include <string>

#include "rules/replay.h"

namespace wv {

// How far the game time the frames advance (each updating frame counts one second divided by the
// frame rate it uses) may stray from the recorded time of play: this many seconds plus the share
// below of the time played so far, at every frame. Frames after a gap of kStallMillis or more are
// left out, and so are the frames that use a rate measured over such a gap or over a restart of
// the measurement: the frame timer's rate then stands for a second that was not played evenly.
inline constexpr double kPaceSlackSeconds = 10.0;
inline constexpr double kPaceSlackShare = 0.25;
inline constexpr uint32_t kStallMillis = 250;

struct TVerifyResult {
  bool Valid = false;
  std::string Reason;              // when not valid: one line naming the rule the recording breaks
  uint64_t PlayedMillis = 0;       // the recorded frame times added up: the least real time the round took
  double GameSeconds = 0;          // the game time the frames advanced (the pace rule's)
  int32_t ReplayedScore = 0;
  std::string ReplayedCode;        // MakeScoreCode of the row's name and the replayed score ("" without a row)
  std::string Differences;         // what differs, "; "-separated, when not valid
  uint32_t FramesRun = 0;
  uint32_t EndRandomState = 0;     // the random source where the replayed round left it
};
// Replays the round headless (no drawing, no sound) and checks that it was played under the
// rules, in real time: the start is the new-round steps made from the recorded random state (a
// ranked round: a freshly started game seeded with the session's seed) with carried-over values
// the rules can produce; the game clock ticks as its one-second timer does over the recorded
// times; each frame uses the rate the frame timer measures from the recorded frame times; the
// game time keeps pace with the time played; and the round ends where, and with the score and
// row that, the recording says. The random source is left as it was found. world, when given,
// receives the end state.
TVerifyResult VerifyReplay(const TReplay& replay, TReplayWorld* world = nullptr);
// The one line `wynball --verify` prints for a verified replay.
std::string VerifyLine(const TReplay& replay, const TVerifyResult& result);

}  // namespace wv
