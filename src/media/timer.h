// The frame timer and the one-second window timer. Both read an injectable millisecond clock,
// so tests drive them without waiting.
#pragma once
#include <cstdint>
#include <functional>

#include "common/framerate.h"

namespace wv {

using TMillisecondClock = std::function<uint32_t()>;
// The process's monotonic millisecond clock.
uint32_t SystemMilliseconds();

// Calls OnTimer at every idle moment of the message loop (at most every Interval ms) and
// measures the frame rate over periods of at least a second.
class TDXTimer {
 public:
  explicit TDXTimer(TMillisecondClock clock = SystemMilliseconds) : clock_(std::move(clock)) {}

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  int Interval() const { return interval_; }
  void SetInterval(int ms) { interval_ = ms < 0 ? 0 : ms; }
  int32_t FrameRate() const { return meter_.FrameRate; }
  // The measurement as it stands (a recording keeps it at a round's start).
  const TFrameRateMeter& Meter() const { return meter_; }
  // The clock's reading at the last tick: the time of the frame it ran.
  uint32_t LastTick() const { return lastTick_; }
  bool ActiveOnly = true;

  // The application became active or inactive (minimized, another window in front).
  void SetActive(bool active);
  // Whether the loop should call Idle instead of waiting for the next message.
  bool WantsIdle() const { return enabled_ && (active_ || !ActiveOnly); }
  // One idle moment of the message loop.
  void Idle();
  // Milliseconds until the next tick may come (0: now).
  uint32_t MillisecondsToNextTick() const;

  std::function<void(int lagCount)> OnTimer;
  // Called whenever the measurement starts over (the timer enabled, its window activated), with
  // the clock's reading.
  std::function<void(uint32_t now)> OnRestart;

 private:
  void Start();
  TMillisecondClock clock_;
  bool enabled_ = false;
  bool active_ = true;
  int interval_ = 0;
  uint32_t lastTick_ = 0;
  TFrameRateMeter meter_;
};

// Paces frames to the display's refresh rate where presenting does not wait for the vertical
// blank. Each frame is due one refresh period after the one before, on a timeline kept exact in
// counter ticks (no rounding to whole milliseconds), so frames come at the refresh rate itself.
class TFramePacer {
 public:
  // frequency: counter ticks per second; hz: the refresh rate (at least 1).
  void SetRate(uint64_t frequency, int hz);
  // The counter time at which the frame ready at now goes out (never before now). A frame late
  // by more than a period starts a new timeline instead of catching up with a burst of frames.
  uint64_t Due(uint64_t now);
  void Restart() { started_ = false; }

 private:
  uint64_t period_ = 0, remainder_ = 0, hz_ = 1, carry_ = 0, next_ = 0;
  bool started_ = false;
};

// A window timer: fires OnTimer every Interval ms while enabled, in the loop's thread. Changing
// the interval to a new value, or enabling it, starts a new period.
class TTimer {
 public:
  explicit TTimer(TMillisecondClock clock = SystemMilliseconds) : clock_(std::move(clock)) {}
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  int Interval() const { return interval_; }
  void SetInterval(int ms);
  // Fires at most one tick when a period has passed.
  void Poll();
  // Milliseconds until the next tick (UINT32_MAX when disabled).
  uint32_t MillisecondsToNextTick() const;
  std::function<void()> OnTimer;
  // Where the running period began, and the clock's reading at the last tick.
  uint32_t PeriodStart() const { return periodStart_; }
  uint32_t FiredAt() const { return firedAt_; }

 private:
  TMillisecondClock clock_;
  bool enabled_ = false;
  int interval_ = 1000;
  uint32_t periodStart_ = 0;
  uint32_t firedAt_ = 0;
};

}  // namespace wv
