// Small synthesis toolkit for the build-time sound effects: fixed-seed noise, filters, envelopes,
// the finishing pass (DC removal, fades, level) and quantisation to 8-bit or 16-bit PCM.
// Everything is plain double arithmetic with fixed seeds, so the output is the same on every build.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace gen::snd {

constexpr double kRate = 22050.0;
constexpr double kPi = 3.14159265358979323846;

// Number of samples in `seconds`, rounded to the nearest sample.
inline int Samples(double seconds) { return int(std::lround(seconds * kRate)); }

// Round to the nearest integer, ties to the even one.
inline double RoundEven(double x) {
  const double f = std::floor(x);
  const double d = x - f;
  if (d > 0.5) return f + 1.0;
  if (d < 0.5) return f;
  return std::fmod(f, 2.0) == 0.0 ? f : f + 1.0;
}

[[noreturn]] inline void Fail(const char* what, const char* name) {
  std::fprintf(stderr, "wynball_assetgen: sound \"%s\": %s\n", name, what);
  std::abort();
}

// White noise in [-1, 1) from a 32-bit xorshift generator with a fixed seed.
class Noise {
 public:
  explicit Noise(uint32_t seed) : s_(seed ? seed : 0x9E3779B9u) {}
  uint32_t NextU32() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  double Next() { return double(NextU32()) / 2147483648.0 - 1.0; }
  double Uniform(double lo, double hi) { return lo + (hi - lo) * (double(NextU32()) / 4294967296.0); }

 private:
  uint32_t s_;
};

// Second-order filter (the usual audio-cookbook forms). Coefficients may be changed per sample
// for sweeps; the state is kept.
class Biquad {
 public:
  void LowPass(double freq, double q) { Set(freq, q, 0); }
  void HighPass(double freq, double q) { Set(freq, q, 1); }
  void BandPass(double freq, double q) { Set(freq, q, 2); }  // 0 dB peak gain
  double Process(double x) {
    const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  void Set(double freq, double q, int kind) {
    const double w = 2.0 * kPi * freq / kRate;
    const double cw = std::cos(w), sw = std::sin(w);
    const double alpha = sw / (2.0 * q);
    const double a0 = 1.0 + alpha;
    double b0, b1, b2;
    if (kind == 0) {
      b0 = (1.0 - cw) / 2.0;
      b1 = 1.0 - cw;
      b2 = b0;
    } else if (kind == 1) {
      b0 = (1.0 + cw) / 2.0;
      b1 = -(1.0 + cw);
      b2 = b0;
    } else {
      b0 = alpha;
      b1 = 0.0;
      b2 = -alpha;
    }
    b0_ = b0 / a0;
    b1_ = b1 / a0;
    b2_ = b2 / a0;
    a1_ = -2.0 * cw / a0;
    a2_ = (1.0 - alpha) / a0;
  }
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Attack then exponential decay: 0 before `start`, a raised-cosine rise over `attack` seconds,
// then e^(-t/tau).
inline double Strike(double t, double start, double attack, double tau) {
  const double u = t - start;
  if (u < 0.0) return 0.0;
  if (u < attack) return 0.5 - 0.5 * std::cos(kPi * u / attack);
  return std::exp(-(u - attack) / tau);
}

// A decaying sine partial, added into `out` from sample time `start` (seconds).
inline void AddPartial(std::vector<double>& out, double start, double freq, double amp,
                       double attack, double tau, double phase = 0.0) {
  if (freq >= kRate * 0.45) return;  // keep everything well below the Nyquist frequency
  const int first = int(std::ceil(start * kRate));
  for (int i = first < 0 ? 0 : first; i < int(out.size()); ++i) {
    const double t = i / kRate;
    const double env = Strike(t, start, attack, tau);
    if (t - start > attack && env < 1e-5) break;
    out[size_t(i)] += amp * env * std::sin(2.0 * kPi * freq * (t - start) + phase);
  }
}

// Gain that fades in over the first `fadeIn` samples and out over the last `fadeOut` samples
// (raised cosine); the first and last `quiet` samples are exactly zero.
inline double FadeGain(int i, int n, int fadeIn, int fadeOut, int quiet) {
  if (i < quiet) return 0.0;
  double g = 1.0;
  if (i - quiet < fadeIn) g *= 0.5 - 0.5 * std::cos(kPi * (i - quiet + 0.5) / fadeIn);
  const int endFade = n - quiet;
  if (i >= endFade) return 0.0;
  const int fromEnd = endFade - i;  // 1 .. at the last audible sample
  if (fromEnd < fadeOut) g *= 0.5 - 0.5 * std::cos(kPi * fromEnd / double(fadeOut));
  return g;
}

// The finishing pass for one or more channels of equal length: blocks DC with a gentle high-pass,
// applies the fades, removes what DC is left in the shape of the fade window (so the ends stay at
// silence), and scales the loudest sample of all channels to `peak` (fraction of full scale).
inline void Finish(std::vector<std::vector<double>*> chans, double fadeInSec, double fadeOutSec,
                   double peak) {
  const int n = int(chans[0]->size());
  const int fadeIn = std::max(1, Samples(fadeInSec));
  const int fadeOut = std::max(1, Samples(fadeOutSec));
  const int quiet = 4;
  std::vector<double> w(static_cast<size_t>(n));
  double wsum = 0.0;
  for (int i = 0; i < n; ++i) {
    w[size_t(i)] = FadeGain(i, n, fadeIn, fadeOut, quiet);
    wsum += w[size_t(i)];
  }
  double loudest = 0.0;
  for (std::vector<double>* c : chans) {
    // one-pole DC blocker, corner near 15 Hz
    const double r = 1.0 - 2.0 * kPi * 15.0 / kRate;
    double xPrev = 0.0, yPrev = 0.0, sum = 0.0;
    for (int i = 0; i < n; ++i) {
      const double x = (*c)[size_t(i)];
      const double y = x - xPrev + r * yPrev;
      xPrev = x;
      yPrev = y;
      (*c)[size_t(i)] = y * w[size_t(i)];
      sum += (*c)[size_t(i)];
    }
    const double dc = sum / wsum;
    for (int i = 0; i < n; ++i) {
      (*c)[size_t(i)] -= dc * w[size_t(i)];
      loudest = std::max(loudest, std::fabs((*c)[size_t(i)]));
    }
  }
  if (loudest <= 0.0) return;
  const double g = peak / loudest;
  for (std::vector<double>* c : chans)
    for (double& v : *c) v *= g;
}

// Unsigned 8-bit PCM, 0x80 is silence; the input is in [-1, 1].
inline std::vector<uint8_t> To8Bit(const std::vector<double>& x) {
  std::vector<uint8_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    const double v = std::clamp(RoundEven(x[i] * 127.0), -127.0, 127.0);
    out[i] = uint8_t(int(v) + 128);
  }
  return out;
}

// Signed 16-bit little-endian PCM, channels interleaved left, right.
inline std::vector<uint8_t> To16BitStereo(const std::vector<double>& l, const std::vector<double>& r) {
  std::vector<uint8_t> out;
  out.reserve(l.size() * 4);
  for (size_t i = 0; i < l.size(); ++i) {
    for (double s : {l[i], r[i]}) {
      const int v = int(std::clamp(RoundEven(s * 32767.0), -32767.0, 32767.0));
      const uint16_t u = uint16_t(int16_t(v));
      out.push_back(uint8_t(u & 0xFF));
      out.push_back(uint8_t(u >> 8));
    }
  }
  return out;
}

}  // namespace gen::snd
