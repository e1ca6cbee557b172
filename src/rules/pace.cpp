#include "rules/pace.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "rules/replay_fields.h"

namespace wv {
using namespace replay_fields;
namespace {

// A time on the frame timer's wrapping millisecond clock (the start well away from the wrap).
uint32_t MeterClock(int64_t ms) { return uint32_t(int64_t(0x80000000u) + ms); }

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", s);
  return buf;
}

}  // namespace

TTimeCheck::TTimeCheck(const TRoundStart& s, TPaceBound bound)
    : bound_(bound), clockRunning_(!s.Paused), periodStart_(s.Time.ClockPeriodStart) {
  meter_.FrameRate = s.Time.FrameRate;
  meter_.Ticks = s.Time.Ticks;
  meter_.MeasureStart = MeterClock(s.Time.MeasureStart);
  // A round that starts paused holds its second where it stood.
  if (!clockRunning_) progress_ = -periodStart_;
}

bool TTimeCheck::Fail(std::string why) {
  if (broken_.empty()) broken_ = std::move(why);
  return false;
}

void TTimeCheck::Count(int64_t until) {
  if (clockRunning_ && until > countFrom_) counted_ += until - countFrom_;
  countFrom_ = std::max(countFrom_, until);
}

bool TTimeCheck::Event(const TReplayCursor::TItem& item, bool pauseToggled, uint32_t nextMillis, bool haveNext) {
  const int64_t at = last_ + item.At;
  if (item.At < lastAt_ || (haveNext && item.At > nextMillis))
    return Fail("Zeitangaben: ein Ereignis vor Bild " + std::to_string(item.Frame + 1) +
                " liegt nicht zwischen seinen Bildern");
  lastAt_ = item.At;
  if (item.Kind == TReplayCursor::TKind::Restart) {
    meter_.Restart(MeterClock(at));
  } else if (item.Kind == TReplayCursor::TKind::Tick) {
    ++ticks_;
    if (!clockRunning_)
      return Fail("Uhr: Sekunde " + std::to_string(ticks_) + " tickt während der Pause");
    if (at < periodStart_ + 1000)
      return Fail("Uhr: Sekunde " + std::to_string(ticks_) + " tickt " + std::to_string(periodStart_ + 1000 - at) +
                  " ms zu früh (vor Bild " + std::to_string(item.Frame + 1) + ")");
    // One tick however late; a tick two seconds late or more starts a new second at once, and the
    // time beyond the one second it counts is time the clock never counted.
    if (at - periodStart_ >= 2000) {
      Count(at);
      counted_ -= std::min<int64_t>(counted_, at - (periodStart_ + 1000));
      periodStart_ = at;
    } else {
      periodStart_ += 1000;
    }
    tickDue_ = false;
  } else if (pauseToggled) {
    Count(at);
    clockRunning_ = !clockRunning_;
    // The timer stops with its second's progress and goes on from there.
    if (clockRunning_) {
      periodStart_ = at - progress_;
    } else {
      progress_ = at - periodStart_;
    }
    tickDue_ = false;
  }
  return true;
}

bool TTimeCheck::Frame(const TReplayCursor::TItem& item) {
  // A tick that was due at the frame before came with the loop's next poll, before this frame.
  if (tickDue_)
    return Fail("Uhr: Sekunde " + std::to_string(ticks_ + 1) + " fehlt (fällig vor Bild " +
                std::to_string(item.Frame + 1) + ")");
  last_ += item.Millis;
  lastAt_ = 0;
  ++frames_;
  if (frames_ > kFrameBurst + uint64_t(last_) * kMaxFramesPerSecond / 1000)
    return Fail("Bildfolge: " + std::to_string(frames_) + " Bilder in " + std::to_string(last_) +
                " ms, dichter als ein Bildzeitgeber sie liefert");
  Count(last_);
  if (clockRunning_ && last_ >= periodStart_ + 1000) tickDue_ = true;
  meter_.Tick(MeterClock(last_));
  if (item.Rate != meter_.FrameRate)
    return Fail("Bildrate: Bild " + std::to_string(item.Frame + 1) + " nutzt " + std::to_string(item.Rate) +
                " Bilder/s, der Bildzeitgeber misst " + std::to_string(meter_.FrameRate));
  return true;
}

bool TTimeCheck::Moved(const TReplayCursor::TItem& item, bool drifting) {
  // Without a measured rate (before the first measurement, or one over a stall of two seconds
  // or more) the balls keep still and the flyer drifts on at its speed, unscaled: a step of a
  // frame at 35 a second.
  const double step = item.Rate > 0 ? 1.0 / item.Rate : drifting ? 1.0 / 35 : 0.0;
  game_ += step;
  const double counted = double(counted_) / 1000.0;
  const double ahead = game_ - counted;
  if (gainBySecond_.size() <= ticks_) gainBySecond_.resize(size_t(ticks_) + 1, 0.0);
  gainBySecond_[ticks_] += step;
  mostAhead_ = std::max(mostAhead_, ahead);
  leastAhead_ = std::min(leastAhead_, ahead);
  largestRise_ = std::max(largestRise_, ahead - leastAhead_);
  const double allowed = bound_.SlackSeconds + bound_.Share * counted;
  if (ahead > allowed)
    return Fail("Spieltempo: die Runde ruckelt mehr, als eine gewertete Runde darf; bis Bild " +
                std::to_string(item.Frame + 1) + " bringen die Bilder " + Seconds(game_) + " s Spielzeit in " +
                Seconds(counted) + " s, " + Seconds(ahead) + " s voraus (erlaubt " + Seconds(allowed) + " s)" +
                WhereAhead() + "; die Aufzeichnung lässt sich weiter ansehen");
  return true;
}

// The seconds of the clock whose frames ran furthest ahead of their second, most first.
std::string TTimeCheck::WhereAhead() const {
  std::vector<size_t> order(gainBySecond_.size());
  std::iota(order.begin(), order.end(), size_t(0));
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return gainBySecond_[a] != gainBySecond_[b] ? gainBySecond_[a] > gainBySecond_[b] : a < b;
  });
  std::string out;
  for (size_t i = 0; i < order.size() && i < 3; ++i) {
    const double over = gainBySecond_[order[i]] - 1.0;
    if (over < 0.5) break;
    out += (out.empty() ? ", am meisten in Sekunde " : ", Sekunde ") + std::to_string(order[i] + 1) + " (" +
           Seconds(gainBySecond_[order[i]]) + " s Spielzeit)";
  }
  return out;
}

}  // namespace wv
