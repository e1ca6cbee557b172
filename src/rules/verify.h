// Checking a recording against the rules: replayed headless, its start, its times and its end.
#pragma once
#include <cstdint>
#include <string>

#include "rules/pace.h"
#include "rules/replay.h"

namespace wv {

struct TVerifyResult {
  bool Valid = false;
  std::string Reason;              // when not valid: one line naming the rule the recording breaks
  uint64_t PlayedMillis = 0;       // the recorded frame times added up: the least real time the round took
  double GameSeconds = 0;          // the game time the frames advanced (the pace rule's)
  int64_t CountedMillis = 0;       // the time the one-second timer counted while the round went on
  double MostAhead = 0;            // the most the game time ran ahead of it, in seconds
  double LargestRise = 0;          // the most it ran ahead over any stretch, from where it stood
  int32_t ReplayedScore = 0;
  std::string ReplayedCode;        // MakeScoreCode of the row's name and the replayed score ("" without a row)
  std::string Differences;         // the same as Reason (kept for the callers that show it)
  uint32_t FramesRun = 0;
  uint32_t EndRandomState = 0;     // the random source where the replayed round left it
};
// Replays the round headless (no drawing, no sound) and checks that it was played under the
// rules, in real time, stopping at the first rule broken: a row's name is one the game can type;
// the start is the new-round steps made from the recorded random state (a ranked round: a freshly
// started game seeded with the session's seed) with carried-over values the rules can produce;
// the game clock ticks as its one-second timer does over the recorded times; each frame uses the
// rate the frame timer measures from the recorded frame times; frames come no denser than a frame
// timer gives them; the game time runs ahead of the time the clock counted by no more than the
// pace bound (rules/pace.h); and the round ends where, and with the score and row that, the
// recording says. The work is at most kMaxFramesPerSecond frames per second of recorded play.
// The random source is left as it was found. world, when given, receives the end state; bound
// replaces the pace bound (to measure how far real rounds run ahead).
TVerifyResult VerifyReplay(const TReplay& replay, TReplayWorld* world = nullptr, TPaceBound bound = {});
// The one line `wynball --verify` prints for a verified replay.
std::string VerifyLine(const TReplay& replay, const TVerifyResult& result);

}  // namespace wv
