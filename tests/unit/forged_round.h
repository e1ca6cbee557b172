// Recordings made as the game makes them, from a real round's start and held keys, with frame
// times shaped at will: each frame's rate as the frame timer measures it, each tick where the
// one-second timer fires, restarts of the measurement where asked. For the pace search (what a
// forger can gain) and the benchmark of verification at the densest frames.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "common/framerate.h"
#include "common/random.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/round.h"

namespace wv {

// What a forger shapes: the time of each frame, whether the frame timer's measurement restarts
// before a frame (as a window coming back to the front does), and the rate claimed at the start.
struct TPattern {
  std::string name;
  int32_t startRate = 60;
  // The time of frame f, given the time since the frame timer last measured and how many
  // measurements it has made.
  std::function<uint32_t(uint32_t f, uint32_t sinceMeasured, uint32_t measured)> millis;
  std::function<bool(uint32_t f, bool justMeasured, uint32_t measured)> restart = [](uint32_t, bool, uint32_t) {
    return false;
  };
};

// Plays the kept round's start and held keys with the pattern's frame times through the rules,
// recording as the game records: rates from the frame timer's measurement, ticks where the
// one-second timer fires, restarts where the pattern asks. Ends the round when its clock runs out.
inline TReplay RecordWithFrameTimes(const TReplay& kept, const TPattern& p) {
  const uint32_t saved = Rng().State();
  TReplayWorld w;
  const TRoundRefs refs = w.Refs();
  TReplayCursor(kept).Restore(refs);
  TReplay r;
  r.Start = kept.Start;
  r.Start.Time.FrameRate = p.startRate;
  r.Start.Time.Ticks = 0;
  r.Start.Time.MeasureStart = 0;
  r.Start.Time.ClockPeriodStart = 0;
  // The recorder's own bookkeeping starts at the round's start (time 0 on a clock far from wrapping).
  const uint32_t base = 0x40000000u;
  {
    TReplay begun;
    TFrameRateMeter m;
    m.MeasureStart = base;
    begun.Begin(refs, kept.Start.RandomBeforeReset, base, m, 0);
    begun.Start = r.Start;
    r = begun;
  }
  TFrameRateMeter meter;
  meter.FrameRate = p.startRate;
  meter.MeasureStart = base;
  uint32_t now = base, periodStart = base, sinceMeasured = 0, measured = 0;
  bool justMeasured = false;
  // A pattern that runs the game so far ahead that glints keep the clock up ends by Esc.
  const uint32_t kMaxFrames = 400000;
  for (uint32_t f = 0; f < kMaxFrames; ++f) {
    if (p.restart(f, justMeasured, measured)) {
      meter.Restart(now);
      r.AddRestart(now);
    }
    const uint32_t d = p.millis(f, sinceMeasured, measured);
    now += d;
    sinceMeasured += d;
    if (now - periodStart >= 1000) {
      r.AddTick(now);
      SimulateClockTick(refs);
      periodStart = now - periodStart >= 2000 ? now : periodStart + 1000;
    }
    justMeasured = meter.Tick(now);
    if (justMeasured) sinceMeasured = 0, ++measured;
    uint64_t bits = kept.States[f % kept.States.size()] & ~(uint64_t(1) << isButton32);
    if (f + 1 == kMaxFrames) bits |= uint64_t(1) << isButton32;
    const TDXInputStates states = StatesFromBits(bits);
    r.AddFrame(states, meter.FrameRate, now);
    if (SimulateRoundFrame(refs, meter.FrameRate, states).RoundOver) break;
  }
  r.FinalScore = w.Score;
  Rng().Seed(saved);
  return r;
}

}  // namespace wv
