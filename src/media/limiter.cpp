#include "media/limiter.h"

#include <cmath>

namespace wv {
namespace {

// The soft knee: the identity up to the threshold, then a tanh curve that leaves it with slope 1
// and bends towards the ceiling.
inline float Knee(float y) {
  constexpr double t = TMixLimiter::kThreshold, room = TMixLimiter::kCeiling - TMixLimiter::kThreshold;
  const double a = std::fabs(double(y));
  if (!(a > t)) return y;
  const double k = t + room * std::tanh((a - t) / room);
  return float(y < 0 ? -k : k);
}

}  // namespace

void TMixLimiter::Configure(int rate, int channels) {
  channels_ = channels > 0 ? channels : 1;
  const double fs = rate > 0 ? double(rate) : 44100.0;
  attack_ = 1.0 - std::exp(-1.0 / (0.0001 * fs));
  release_ = 1.0 - std::exp(-1.0 / (0.150 * fs));
  holdFrames_ = int(0.010 * fs);
  Reset();
}

void TMixLimiter::Reset() {
  gain_ = 1.0;
  hold_ = 0;
}

void TMixLimiter::Process(float* samples, int frames) {
  const int ch = channels_;
  for (int f = 0; f < frames; ++f) {
    float* s = samples + f * ch;
    double peak = 0.0;
    for (int c = 0; c < ch; ++c) {
      const double a = std::fabs(double(s[c]));
      if (a > peak) peak = a;
    }
    if (!(peak < 1e30)) {  // not a number or infinite: nothing sensible to play
      for (int c = 0; c < ch; ++c) s[c] = 0.0f;
      continue;
    }
    // The gain that brings this frame's peak down to the threshold.
    const double want = peak > kThreshold ? kThreshold / peak : 1.0;
    if (want < gain_) {
      gain_ += (want - gain_) * attack_;
      hold_ = holdFrames_;
    } else if (hold_ > 0) {
      --hold_;
    } else if (gain_ < 1.0) {
      gain_ += (want - gain_) * release_;
      if (gain_ > 1.0 - 1e-4) gain_ = 1.0;  // the last thousandth of a decibel in one step
    }
    if (gain_ == 1.0) {
      if (peak > kThreshold)
        for (int c = 0; c < ch; ++c) s[c] = Knee(s[c]);
    } else {
      for (int c = 0; c < ch; ++c) s[c] = Knee(float(double(s[c]) * gain_));
    }
  }
}

}  // namespace wv
