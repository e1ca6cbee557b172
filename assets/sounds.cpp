// The game's eight sound effects, synthesised at build time. Each effect is rendered in double
// precision, finished (DC removed, faded in and out, levelled with headroom) and quantised; the
// result is checked here so that a broken effect stops the build instead of reaching the game.
#include <cmath>
#include <cstdlib>

#include "assets.h"
#include "snd_dsp.h"

namespace gen {

namespace {

using snd::kPi;
using snd::kRate;

constexpr double kPeak = 0.891;  // -1 dBFS

// Bright sparkling chime: a rising four-note bell arpeggio over a spray of tiny high pings.
std::vector<double> CatchGlint(int n) {
  std::vector<double> x(size_t(n), 0.0);
  const double notes[] = {1318.51, 1661.22, 1975.53, 2637.02};  // E6 G#6 B6 E7
  for (int k = 0; k < 4; ++k) {
    const double t0 = 0.055 * k;
    const double f = notes[k];
    const double a = 1.0 - 0.12 * k;
    // glassy bell: near-harmonic fundamental and octave, inharmonic upper partials dying quickly
    snd::AddPartial(x, t0, f, a, 0.002, 0.34 - 0.03 * k);
    snd::AddPartial(x, t0, f * 2.0 + 1.7, 0.30 * a, 0.002, 0.16);
    snd::AddPartial(x, t0, f * 2.76, 0.22 * a, 0.001, 0.07);
    snd::AddPartial(x, t0, f * 5.40, 0.10 * a, 0.001, 0.03);
    // a slightly detuned twin gives the shimmering beat of a struck glass
    snd::AddPartial(x, t0, f * 1.0035, 0.35 * a, 0.002, 0.30, 1.0);
  }
  snd::Noise rng(0x61C4u);
  for (int k = 0; k < 28; ++k) {
    const double t0 = 0.03 + 0.85 * (k / 28.0) + rng.Uniform(0.0, 0.025);
    const double f = rng.Uniform(3200.0, 7800.0);
    const double a = 0.22 * std::exp(-t0 / 0.45) * rng.Uniform(0.5, 1.0);
    snd::AddPartial(x, t0, f, a, 0.001, rng.Uniform(0.012, 0.03));
  }
  // a soft breathy air at the start
  snd::Biquad hp;
  hp.HighPass(5000.0, 0.7);
  for (int i = 0; i < n; ++i) x[size_t(i)] += 0.05 * snd::Strike(i / kRate, 0.0, 0.004, 0.05) * hp.Process(rng.Next());
  snd::Finish({&x}, 0.0015, 0.12, kPeak);
  return x;
}

// Dull heavy thump: a sine whose pitch drops fast, a low noise impact, gently saturated and darkened.
std::vector<double> HitRammer(int n) {
  std::vector<double> x(size_t(n), 0.0);
  snd::Noise rng(0x2A77u);
  snd::Biquad noiseLp;
  noiseLp.LowPass(700.0, 0.7);
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double f = 52.0 + 110.0 * std::exp(-t / 0.028);
    phase += 2.0 * kPi * f / kRate;
    const double body = snd::Strike(t, 0.0, 0.002, 0.085) * (std::sin(phase) + 0.35 * std::sin(2.0 * phase + 0.4));
    const double thud = 0.9 * snd::Strike(t, 0.0, 0.0015, 0.018) * noiseLp.Process(rng.Next());
    x[size_t(i)] = std::tanh(1.8 * (body + thud));
  }
  snd::Biquad lp;
  lp.LowPass(1800.0, 0.6);
  for (double& v : x) v = lp.Process(v);
  snd::Finish({&x}, 0.001, 0.04, kPeak);
  return x;
}

// Short wooden klick: a few fast-dying modes of a small wooden block and a tiny noise tick.
std::vector<double> Klick(int n) {
  std::vector<double> x(size_t(n), 0.0);
  snd::AddPartial(x, 0.0, 820.0, 1.0, 0.0008, 0.020);
  snd::AddPartial(x, 0.0, 1960.0, 0.55, 0.0006, 0.010);
  snd::AddPartial(x, 0.0, 3370.0, 0.28, 0.0005, 0.005);
  snd::Noise rng(0x4B1Cu);
  snd::Biquad bp;
  bp.BandPass(2600.0, 1.2);
  for (int i = 0; i < n; ++i) x[size_t(i)] += 0.6 * snd::Strike(i / kRate, 0.0, 0.0004, 0.002) * bp.Process(rng.Next());
  snd::Finish({&x}, 0.0005, 0.02, 0.78);
  return x;
}

// Clock tick: a short rounded blip; how loud it sounds against the music is set by the mix.
std::vector<double> ClockTick(int n) {
  std::vector<double> x(size_t(n), 0.0);
  snd::AddPartial(x, 0.0, 1480.0, 1.0, 0.0012, 0.0045);
  snd::AddPartial(x, 0.0, 2950.0, 0.25, 0.0010, 0.0022);
  snd::AddPartial(x, 0.0, 740.0, 0.35, 0.0015, 0.0060);
  snd::Finish({&x}, 0.0005, 0.006, kPeak);
  return x;
}

// Leathery catch: a mid-band noise slap over a short low body thump.
std::vector<double> CatchOrb(int n) {
  std::vector<double> x(size_t(n), 0.0);
  snd::Noise rng(0x0C47u);
  snd::Biquad slap, low;
  slap.BandPass(1300.0, 0.9);
  low.BandPass(420.0, 1.0);
  double phase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double w = rng.Next();
    const double s = 1.2 * snd::Strike(t, 0.0, 0.0008, 0.011) * slap.Process(w);
    const double m = 0.9 * snd::Strike(t, 0.0, 0.0015, 0.022) * low.Process(w);
    phase += 2.0 * kPi * (110.0 + 80.0 * std::exp(-t / 0.015)) / kRate;
    const double b = 0.55 * snd::Strike(t, 0.0, 0.002, 0.03) * std::sin(phase);
    x[size_t(i)] = s + m + b;
  }
  snd::Finish({&x}, 0.0005, 0.03, kPeak);
  return x;
}

// Whoosh: noise through a resonant band that sweeps up and back down while the level swells.
std::vector<double> ThrowOrb(int n) {
  std::vector<double> x(size_t(n), 0.0);
  snd::Noise rng(0x7A05u);
  snd::Biquad bp, bp2;
  const double len = n / kRate;
  for (int i = 0; i < n; ++i) {
    const double u = (i / kRate) / len;  // 0 .. 1 over the sound
    const double sweep = std::sin(kPi * std::pow(u, 0.8));
    bp.BandPass(450.0 + 1900.0 * sweep, 2.2);
    bp2.BandPass(900.0 + 3200.0 * sweep, 3.0);
    const double env = std::pow(std::sin(kPi * std::pow(u, 0.7)), 1.6);
    const double w = rng.Next();
    x[size_t(i)] = env * (bp.Process(w) + 0.45 * bp2.Process(w));
  }
  snd::Finish({&x}, 0.002, 0.02, kPeak);
  return x;
}

// Confirming two-note signal: a soft mallet tone stepping up a fifth, the second note held.
std::vector<double> Enter(int n) {
  std::vector<double> x(size_t(n), 0.0);
  struct Note {
    double start, freq, end;
  };
  const Note notes[] = {{0.0, 880.0, 0.085}, {0.080, 1318.51, 1.0}};
  for (const Note& nt : notes) {
    for (int i = 0; i < n; ++i) {
      const double t = i / kRate;
      if (t < nt.start) continue;
      double env = snd::Strike(t, nt.start, 0.003, 0.11);
      if (t > nt.end) env *= std::exp(-(t - nt.end) / 0.006);
      const double p = 2.0 * kPi * nt.freq * (t - nt.start);
      x[size_t(i)] += env * (std::sin(p) + 0.22 * std::sin(3.0 * p) + 0.12 * std::sin(2.0 * p) +
                             0.06 * std::sin(5.0 * p) * std::exp(-(t - nt.start) / 0.02));
    }
  }
  snd::Finish({&x}, 0.001, 0.03, kPeak);
  return x;
}

// Brass-like voice: band-limited harmonics whose brightness blooms at the attack, with a touch
// of vibrato on long notes. Adds into `out` with the given gain.
void Brass(std::vector<double>& out, double start, double dur, double freq, double gain, double vibDelay) {
  const int first = int(std::ceil(start * kRate));
  const int last = std::min(int(out.size()), int(std::ceil((start + dur + 0.08) * kRate)));
  double phase = 0.0;
  for (int i = first; i < last; ++i) {
    const double u = i / kRate - start;
    double env = u < 0.018 ? u / 0.018 : 0.78 + 0.22 * std::exp(-(u - 0.018) / 0.06);
    if (u > dur) env *= std::exp(-(u - dur) / 0.02);
    const double vib = u > vibDelay ? 0.004 * std::sin(2.0 * kPi * 5.5 * (u - vibDelay)) *
                                          std::min(1.0, (u - vibDelay) / 0.15)
                                    : 0.0;
    phase += 2.0 * kPi * freq * (1.0 + vib) / kRate;
    const double bright = 0.35 + 0.65 * std::exp(-u / 0.08);  // brassy blat, then mellower
    double s = 0.0;
    for (int k = 1; k <= 12; ++k) {
      if (freq * k > 9500.0) break;
      s += std::sin(k * phase) / k * std::exp(-(k - 1) * (1.0 - bright) * 0.7);
    }
    out[size_t(i)] += gain * env * s;
  }
}

// Short triumphant fanfare: a rising triplet, a held fifth, and a bright major chord, two brass
// parts placed a little left and right, a low root and a wide shimmer on the last chord.
void Highscore(int n, std::vector<double>& l, std::vector<double>& r) {
  l.assign(size_t(n), 0.0);
  r.assign(size_t(n), 0.0);
  std::vector<double> lead(size_t(n), 0.0), second(size_t(n), 0.0), bass(size_t(n), 0.0);
  const double C4 = 261.63, E4 = 329.63, G4 = 392.0, C5 = 523.25, E5 = 659.26, G5 = 783.99, C6 = 1046.5;
  struct N {
    double t, d, f;
  };
  const double chordAt = 0.56;
  const N leadNotes[] = {{0.0, 0.07, G4}, {0.085, 0.07, C5}, {0.17, 0.07, E5},
                         {0.255, 0.19, G5}, {0.465, 0.07, E5}, {chordAt, 0.60, C6}};
  const N secondNotes[] = {{0.0, 0.07, E4}, {0.085, 0.07, G4}, {0.17, 0.07, C5},
                           {0.255, 0.19, E5}, {0.465, 0.07, C5}, {chordAt, 0.60, G5}, {chordAt, 0.60, E5}};
  for (const N& nt : leadNotes) Brass(lead, nt.t, nt.d, nt.f, 1.0, 0.12);
  for (const N& nt : secondNotes) Brass(second, nt.t, nt.d, nt.f, 0.6, 0.14);
  Brass(bass, chordAt, 0.60, C4 / 2.0, 0.7, 1.0);
  Brass(bass, chordAt, 0.60, C4, 0.35, 1.0);
  // shimmer: two independent noise streams, high-passed, so the chord opens up in width
  snd::Noise nl(0x51A1u), nr(0x51A2u);
  snd::Biquad hl, hr;
  hl.HighPass(6000.0, 0.7);
  hr.HighPass(6000.0, 0.7);
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    const double env = 0.10 * snd::Strike(t, chordAt, 0.01, 0.25);
    const double a = hl.Process(nl.Next()) * env, b = hr.Process(nr.Next()) * env;
    // lead a little left, second part a little right, bass centred
    l[size_t(i)] = 0.62 * lead[size_t(i)] + 0.40 * second[size_t(i)] + 0.5 * bass[size_t(i)] + a;
    r[size_t(i)] = 0.40 * lead[size_t(i)] + 0.62 * second[size_t(i)] + 0.5 * bass[size_t(i)] + b;
  }
  // the last chord dies away over its second half
  for (int i = 0; i < n; ++i) {
    const double t = i / kRate;
    if (t > 0.9) {
      const double g = std::exp(-(t - 0.9) / 0.16);
      l[size_t(i)] *= g;
      r[size_t(i)] *= g;
    }
  }
  snd::Finish({&l, &r}, 0.002, 0.12, kPeak);
}

// Checks that an effect has the promised shape: exact length, silence at both ends, no DC, a
// level with headroom that is still clearly audible.
void Validate(const Sound& s, int channels, int bits, int samples, double minPeak) {
  const char* name = s.name.c_str();
  if (s.channels != channels || s.bits != bits || s.rate != 22050) snd::Fail("wrong format", name);
  const size_t frame = size_t(channels) * size_t(bits / 8);
  if (s.data.size() != size_t(samples) * frame) snd::Fail("wrong number of samples", name);
  const size_t count = s.data.size() / size_t(bits / 8);
  auto at = [&](size_t k) -> double {  // sample k as a fraction of full scale
    if (bits == 8) return (int(s.data[k]) - 128) / 128.0;
    return int16_t(uint16_t(s.data[2 * k] | (s.data[2 * k + 1] << 8))) / 32768.0;
  };
  double peak = 0.0, sum = 0.0;
  for (size_t k = 0; k < count; ++k) {
    peak = std::max(peak, std::fabs(at(k)));
    sum += at(k);
  }
  if (peak > 0.90) snd::Fail("peak too close to full scale", name);
  if (peak < minPeak) snd::Fail("too quiet", name);
  const double lsb = bits == 8 ? 1.0 / 128.0 : 1.0 / 32768.0;
  if (std::fabs(sum / double(count)) > lsb) snd::Fail("DC offset", name);
  for (size_t k = 0; k < 4 * size_t(channels); ++k)
    if (at(k) != 0.0 || at(count - 1 - k) != 0.0) snd::Fail("does not start and end at silence", name);
}

Sound Mono8(const char* name, const std::vector<double>& x) {
  Sound s;
  s.name = name;
  s.channels = 1;
  s.bits = 8;
  s.data = snd::To8Bit(x);
  return s;
}

}  // namespace

std::vector<Sound> MakeAllSounds() {
  struct Recipe {
    const char* name;
    double seconds;
    int channels, bits;
    double minPeak;
    std::vector<double> (*make)(int);
  };
  const Recipe list[] = {
      {"catch_glint", 1.153, 1, 8, 0.8, CatchGlint}, {"hit_rammer", 0.277, 1, 8, 0.8, HitRammer},
      {"klick", 0.092, 1, 8, 0.7, Klick},            {"clock_tick", 0.026, 1, 8, 0.8, ClockTick},
      {"catch_orb", 0.126, 1, 8, 0.8, CatchOrb},     {"throw_orb", 0.126, 1, 8, 0.8, ThrowOrb},
      {"enter", 0.223, 1, 8, 0.8, Enter},            {"highscore", 1.210, 2, 16, 0.8, nullptr},
  };
  std::vector<Sound> out;
  for (const Recipe& sp : list) {
    const int n = snd::Samples(sp.seconds);
    if (sp.make) {
      out.push_back(Mono8(sp.name, sp.make(n)));
    } else {
      std::vector<double> l, r;
      Highscore(n, l, r);
      Sound s;
      s.name = sp.name;
      s.channels = 2;
      s.bits = 16;
      s.data = snd::To16BitStereo(l, r);
      out.push_back(std::move(s));
    }
    Validate(out.back(), sp.channels, sp.bits, n, sp.minPeak);
  }
  return out;
}

}  // namespace gen
