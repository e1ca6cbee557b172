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
// measures the frame rate over periods of at least a second. A start (enabling, or the
// application becoming active again) begins a new period at that moment and keeps the ticks
// counted so far, so the first measurement after it includes the ticks of the unfinished period.
// A tick that comes kStallMillis or more after the one before starts the measurement the same way
// before it is counted: the time the loop got none is in no period.
class TDXTimer {
 public:
  static constexpr uint32_t kStallMillis = 500;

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
  void Start(uint32_t now);
  TMillisecondClock clock_;
  bool enabled_ = false;
  bool active_ = true;
  int interval_ = 0;
  uint32_t lastTick_ = 0;
  TFrameRateMeter meter_;
};

// Paces frames to the display's refresh rate where presenting does not wait for the vertical
// blank: a frame goes out no sooner than one refresh period after the frame before went out.
// A late frame goes out at once and the next one a whole period after it; frames never come
// closer together to make up for one that was late, so no second holds more frames than the
// refresh rate.
class TFramePacer {
 public:
  // frequency: counter ticks per second; hz: the refresh rate (at least 1). The period is rounded
  // up to whole counter ticks, so it is never shorter than the refresh period.
  void SetRate(uint64_t frequency, int hz);
  uint64_t Period() const { return period_; }
  // The counter time at which the frame ready at now may go out (never before now).
  uint64_t Due(uint64_t now) const;
  // The frame went out at counter time when (just before it was handed to the screen).
  void WentOut(uint64_t when) {
    last_ = when;
    started_ = true;
  }
  // The next frame goes out at once (a new display).
  void Restart() { started_ = false; }

 private:
  uint64_t period_ = 0, last_ = 0;
  bool started_ = false;
};

// A window timer: fires OnTimer every Interval ms while enabled, in the loop's thread. Changing
// the interval to a new value starts a new period. Disabling it keeps the running period's
// progress and enabling it again goes on from there, so stopping and starting the game clock
// (pausing) never makes a second longer than the time it runs.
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
  // The clock's reading when the timer was last enabled or disabled.
  uint32_t ToggledAt() const { return toggledAt_; }
  // How far the running period has come at now (while disabled: where it stopped).
  uint32_t ProgressAt(uint32_t now) const { return enabled_ ? now - periodStart_ : progress_; }

 private:
  TMillisecondClock clock_;
  bool enabled_ = false;
  int interval_ = 1000;
  uint32_t periodStart_ = 0;
  uint32_t firedAt_ = 0;
  uint32_t toggledAt_ = 0;
  uint32_t progress_ = 0;  // while disabled: the stopped period's progress
};

}  // namespace wv
