// Recording a round as it is played: its start, then every frame and event with its time.
#include <algorithm>

#include "rules/replay.h"
#include "rules/replay_fields.h"

namespace wv {
using namespace replay_fields;

// Input state i is stored as bit i, so StatesFromBits below rebuilds the same set from the stored
// word.
uint64_t StateBits(const TDXInputStates& states) {
  uint64_t bits = 0;
  for (int i = 0; i < kInputStateCount; ++i)
    if (states.Has(TDXInputState(i))) bits |= uint64_t(1) << i;
  return bits;
}

TDXInputStates StatesFromBits(uint64_t bits) {
  TDXInputStates s;
  for (int i = 0; i < kInputStateCount; ++i)
    if (bits & (uint64_t(1) << i)) s.Include(TDXInputState(i));
  return s;
}

void TReplay::Begin(const TRoundRefs& r, uint32_t randomBeforeReset, uint32_t now, const TFrameRateMeter& frameMeter,
                    uint32_t clockProgress) {
  Start.RandomBeforeReset = randomBeforeReset;
  Start.RandomState = Rng().State();
  Start.Flyer = r.Flyer;
  Start.Balls = r.Balls;
  Start.Sparks = r.Sparks;
  Start.Broomchange = r.Broomchange;
  Start.Clock = r.Clock;
  Start.Score = r.Score;
  Start.SecondsPlayed = r.SecondsPlayed;
  Start.Paused = r.Paused;
  Start.MusicOn = r.MusicOn;
  Start.ShowFps = r.ShowFps;
  // Times before the start, on a wrapping millisecond clock.
  auto before = [now](uint32_t then) { return -int32_t(std::min<uint32_t>(now - then, 0x7FFFFFFFu)); };
  Start.Time.FrameRate = frameMeter.FrameRate;
  Start.Time.Ticks = uint32_t(std::clamp<int64_t>(frameMeter.Ticks, 0, 0xFFFFFFFF));
  // The wrapping difference now - then gives how long before the start the measurement began, even
  // across the clock's wrap: now = 5, then = 0xFFFFFFFE gives 7, stored as -7. It is capped at
  // 0x7FFFFFFF so the negation fits an int32_t.
  Start.Time.MeasureStart = before(frameMeter.MeasureStart);
  // Progress is stored as a negative start under the same cap: 300 ms into the running second
  // gives -300.
  Start.Time.ClockPeriodStart = -int32_t(std::min<uint32_t>(clockProgress, 0x7FFFFFFFu));
  Session.clear();
  SessionSeed = 0;
  States.clear();
  Millis.clear();
  Events.clear();
  FinalScore = 0;
  Row.reset();
  // With haveRate_ false, the first AddFrame always records a Rate event, and frame 0's
  // milliseconds count from now.
  haveRate_ = false;
  lastFrameAt_ = now;
}

uint32_t TReplay::SinceLastFrame(uint32_t now) const {
  // A reading a moment before the frame's own (another clock read) counts as at the frame.
  const uint32_t d = now - lastFrameAt_;
  // A difference above 0x7FFFFFFF is a reading a little before lastFrameAt_: lastFrameAt_ - 2
  // gives 0xFFFFFFFE, which becomes 0.
  return d > 0x7FFFFFFFu ? 0 : d;
}

void TReplay::AddFrame(const TDXInputStates& states, int32_t rate, uint32_t now) {
  if (!haveRate_ || rate != lastRate_) {
    // States.size() is the index of the frame about to be pushed, so the rate applies from this
    // frame on.
    Events.push_back({uint32_t(States.size()), TReplayEventKind::Rate, rate, 0});
    lastRate_ = rate;
    haveRate_ = true;
  }
  States.push_back(StateBits(states));
  Millis.push_back(SinceLastFrame(now));
  lastFrameAt_ = now;
}

void TReplay::AddTick(uint32_t now) {
  // These events carry the index of the next frame, which they come before, and the milliseconds
  // since the last one.
  Events.push_back({uint32_t(States.size()), TReplayEventKind::Tick, 0, SinceLastFrame(now)});
}

void TReplay::AddKey(uint16_t key, uint32_t now) {
  Events.push_back({uint32_t(States.size()), TReplayEventKind::Key, key, SinceLastFrame(now)});
}

void TReplay::AddRestart(uint32_t now) {
  Events.push_back({uint32_t(States.size()), TReplayEventKind::Restart, 0, SinceLastFrame(now)});
}

// The fields go out in the same order as the start state's field walk, without the random state
// before the reset and without the timers.
std::vector<uint8_t> RoundStateBytes(const TRoundRefs& r, uint32_t randomState) {
  TWriter w;
  w(randomState);
  Visit(w, r.Flyer);
  Visit(w, r.Balls);
  Visit(w, r.Sparks);
  w(r.Broomchange.Cooldown), w(r.Broomchange.BoardTime), w(r.Broomchange.Current);
  w(r.Clock), w(r.Score), w(r.SecondsPlayed), w(r.Paused), w(r.MusicOn), w(r.ShowFps);
  return std::move(w.Bytes);
}

}  // namespace wv
