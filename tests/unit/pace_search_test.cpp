// The pace bound against a forger who has read the rules: recordings built from the kept round's
// start and its held keys, with frame times shaped to run the game ahead of the clock (stalls,
// restarts of the frame timer's measurement, bursts of frames 0 ms apart, dense and sparse
// seconds, a low rate claimed at the start, alone and mixed, over their sizes and periods). Every
// forged recording is made as the game would make it (each frame's rate as the frame timer
// measures it, each tick where the one-second timer fires), so only the pace can refuse it. The
// search looks for the largest gain (game time beyond the time the clock counted, at the round's
// end) that still verifies: it must not pass the bound, and the patterns that once gained a
// round's worth of time are refused by the pace rule.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "forged_round.h"
#include "rules/pace.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/verify.h"

#ifndef WYNBALL_TEST_DATA
#define WYNBALL_TEST_DATA "tests/unit/data"
#endif

namespace wv {
namespace {

struct TForged {
  TReplay Replay;
  TVerifyResult Verified;
  double Gain = 0;  // game seconds beyond the counted seconds at the end
};

TForged Forge(const TReplay& kept, const TPattern& p) {
  TForged out;
  out.Replay = RecordWithFrameTimes(kept, p);
  const TReplay& r = out.Replay;
  const double inf = 1e300;
  // The gain the pattern makes, measured without the bound, and the verifier's verdict with it.
  const TVerifyResult unbounded = VerifyReplay(r, nullptr, TPaceBound{inf, 0});
  out.Gain = unbounded.GameSeconds - double(unbounded.CountedMillis) / 1000.0;
  EXPECT_TRUE(unbounded.Valid) << p.name << ": forged as the game records, only the pace may refuse it: "
                               << unbounded.Reason;
  out.Verified = VerifyReplay(r);
  return out;
}

TReplay KeptRound() {
  const TReplayReadResult read = ReadReplayFile(std::string(WYNBALL_TEST_DATA) + "/round.wvr");
  EXPECT_EQ(read.Error, TReplayError::None) << read.Message;
  return read.Replay;
}

uint32_t Steady(uint32_t i, uint32_t hz) { return uint32_t(uint64_t(i + 1) * 1000 / hz - uint64_t(i) * 1000 / hz); }

// The shapes, each applied to the measuring periods m with m % every < 2 (the first of the two
// periods sets the rate up, the second spends it) for the first doses pairs, the rest of the round
// at a steady 60 frames a second: dosed, a shape can be spread over the round to stay under a
// bound that grows with the time counted.
std::vector<TPattern> Patterns() {
  std::vector<TPattern> out;
  const auto dosed = [](uint32_t m, uint32_t every, uint32_t doses, uint32_t phase) {
    return m % every == phase && m / every < doses;
  };
  for (uint32_t hz : {60u, 144u, 240u, 1000u})
    out.push_back({"steady " + std::to_string(hz), 60, [hz](uint32_t f, uint32_t, uint32_t) { return Steady(f, hz); }});
  for (uint32_t every : {2u, 5u, 10u, 20u, 40u})
    for (uint32_t doses : {1u, 1000u}) {
      const std::string dose = ", every " + std::to_string(every) + " s, " + (doses > 100 ? "always" : std::to_string(doses) + "x");
      // (a) a long frame right after a measurement, then fast frames.
      for (uint32_t stall : {250u, 600u, 1000u, 1500u})
        for (uint32_t hz : {60u, 240u, 1000u})
          out.push_back({"stall " + std::to_string(stall) + " then " + std::to_string(hz) + dose, 60,
                         [=](uint32_t f, uint32_t since, uint32_t m) -> uint32_t {
                           if (dosed(m, every, doses, 0) && since == 0 && f > 0) return stall;
                           return Steady(f, dosed(m, every, doses, 1) ? hz : 60);
                         }});
      // (b) the measurement restarted after a measurement, fast frames.
      for (uint32_t hz : {240u, 1000u})
        out.push_back({"restart then " + std::to_string(hz) + dose, 60,
                       [=](uint32_t f, uint32_t, uint32_t m) { return Steady(f, dosed(m, every, doses, 0) ? hz : 60); },
                       [=](uint32_t, bool measured, uint32_t m) { return measured && dosed(m, every, doses, 0); }});
      // (c) one long frame, then hundreds of frames 0 ms apart (as many as the density allows).
      for (uint32_t burst : {100u, 300u, 900u})
        out.push_back({"long frame then " + std::to_string(burst) + " frames 0 ms apart" + dose, 60,
                       [=, n = std::make_shared<uint32_t>(0)](uint32_t f, uint32_t since, uint32_t m) -> uint32_t {
                         if (dosed(m, every, doses, 0) && since == 0 && f > 0) {
                           *n = burst;
                           return 1000;
                         }
                         if (*n > 0) return --*n, 0;
                         return Steady(f, 60);
                       }});
      // Dense and sparse seconds: a period at sparse frames, the next at dense ones.
      for (uint32_t sparse : {2u, 10u, 30u})
        for (uint32_t dense : {60u, 240u, 1000u})
          out.push_back({"sparse " + std::to_string(sparse) + " / dense " + std::to_string(dense) + dose, 60,
                         [=](uint32_t f, uint32_t, uint32_t m) -> uint32_t {
                           if (dosed(m, every, doses, 0)) return 1000 / sparse;
                           return Steady(f, dosed(m, every, doses, 1) ? dense : 60);
                         }});
    }
  // A low rate claimed at the start, then a fast display.
  for (int32_t rate : {1, 2, 5, 10, 20, 30, 45})
    for (uint32_t hz : {60u, 240u, 1000u})
      out.push_back({"start at rate " + std::to_string(rate) + " then " + std::to_string(hz), rate,
                     [hz](uint32_t f, uint32_t, uint32_t) { return Steady(f, hz); }});
  return out;
}

TEST(PaceSearch, NoShapeOfFrameTimesGainsMoreThanTheBound) {
  const TReplay kept = KeptRound();
  double best = -1e9;
  std::string bestName;
  for (const TPattern& p : Patterns()) {
    const TForged f = Forge(kept, p);
    const double counted = double(f.Verified.CountedMillis) / 1000.0;
    if (f.Verified.Valid) {
      // What verifies keeps within the bound over the whole round, so at its end too.
      EXPECT_LE(f.Gain, kPaceSlackSeconds + kPaceSlackShare * counted + 1e-9) << p.name;
      if (f.Gain > best) best = f.Gain, bestName = p.name;
    } else {
      EXPECT_EQ(f.Verified.Reason.rfind("Spieltempo: ", 0), 0u) << p.name << ": " << f.Verified.Reason;
    }
    if (std::getenv("WYNBALL_PACE_SEARCH_LOG"))
      std::printf("%-60s gain %9.1f s  %s\n", p.name.c_str(), f.Gain, f.Verified.Valid ? "valid" : "refused");
  }
  std::printf("largest gain that verifies: %.1f s (%s)\n", best, bestName.c_str());
}

// The three kinds that once verified, each worth a round several times over: a long frame in every
// second, a restart after every measurement, a long frame followed by frames 0 ms apart; each
// runs ahead by more than the bound and is refused.
TEST(PaceSearch, TheOldForgeriesAreRefused) {
  const TReplay kept = KeptRound();
  for (const TPattern& p : Patterns()) {
    if (p.name != "stall 1000 then 1000, every 2 s, always" && p.name != "restart then 1000, every 2 s, always" &&
        p.name != "long frame then 900 frames 0 ms apart, every 2 s, always")
      continue;
    const TForged f = Forge(kept, p);
    EXPECT_GT(f.Gain, kPaceSlackSeconds + kPaceSlackShare * double(f.Verified.CountedMillis) / 1000.0) << p.name;
    EXPECT_FALSE(f.Verified.Valid) << p.name;
  }
}

}  // namespace
}  // namespace wv
