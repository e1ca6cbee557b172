#include "media/timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace wv {

uint32_t SystemMilliseconds() {
  using namespace std::chrono;
  return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void TDXTimer::Start(uint32_t now) {
  lastTick_ = now;
  // The measurement starts over now; the ticks counted so far stay in it.
  meter_.Restart(now);
  if (OnRestart) OnRestart(now);
}

void TDXTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  if (enabled_ && (active_ || !ActiveOnly)) Start(clock_());
}

void TDXTimer::SetActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active_ && enabled_) Start(clock_());  // the measurement restarts at reactivation
}

uint32_t TDXTimer::MillisecondsToNextTick() const {
  const uint32_t since = clock_() - lastTick_;
  return since >= uint32_t(interval_) ? 0 : uint32_t(interval_) - since;
}

void TDXTimer::Idle() {
  if (!WantsIdle()) return;
  const uint32_t now = clock_();
  const uint32_t since = now - lastTick_;
  if (since < uint32_t(interval_)) return;
  const int lag = std::max<int>(1, int(since / uint32_t(std::max(interval_, 1))));
  // The loop got no time for so long (the process was stopped, the machine was swapping, a
  // display was being rebuilt) that the program was as good as away: the measurement starts over
  // now, as when its window comes back. A rate measured across the gap would make every frame of
  // the next second advance many times its own time, and the game would lurch ahead.
  if (since >= kStallMillis) Start(now);
  lastTick_ = now;
  meter_.Tick(now);
  if (OnTimer) OnTimer(lag);
}

void TFramePacer::SetRate(uint64_t frequency, int hz) {
  const uint64_t n = uint64_t(std::max(1, hz));
  period_ = frequency / n + (frequency % n != 0 ? 1 : 0);
  started_ = false;
}

uint64_t TFramePacer::Due(uint64_t now) const {
  if (!started_ || last_ + period_ <= now) return now;
  return last_ + period_;
}

void TTimer::SetEnabled(bool value) {
  if (value == enabled_) return;
  enabled_ = value;
  toggledAt_ = clock_();
  // The period goes on where it stopped.
  if (enabled_) {
    periodStart_ = toggledAt_ - progress_;
  } else {
    progress_ = toggledAt_ - periodStart_;
  }
}

void TTimer::SetInterval(int ms) {
  if (ms < 0) ms = 0;
  if (ms == interval_) return;  // the same value leaves the running period alone
  interval_ = ms;
  periodStart_ = clock_();
  progress_ = 0;
}

void TTimer::Poll() {
  if (!enabled_ || interval_ <= 0) return;
  const uint32_t now = clock_();
  const uint32_t since = now - periodStart_;
  if (since < uint32_t(interval_)) return;
  // One tick however late; a loop that fell behind does not get a burst of ticks.
  periodStart_ = since >= 2u * uint32_t(interval_) ? now : periodStart_ + uint32_t(interval_);
  firedAt_ = now;
  if (OnTimer) OnTimer();
}

uint32_t TTimer::MillisecondsToNextTick() const {
  if (!enabled_ || interval_ <= 0) return std::numeric_limits<uint32_t>::max();
  const uint32_t since = clock_() - periodStart_;
  return since >= uint32_t(interval_) ? 0 : uint32_t(interval_) - since;
}

}  // namespace wv
