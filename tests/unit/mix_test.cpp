// The sound mix: the limiter leaves what is below its threshold alone and keeps any sum below
// full scale, and the worst case a round can produce, rendered through the game's real mix path
// on SDL's disk audio driver, stays clean with the effects above the music.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "media/limiter.h"
#include "media/sound.h"

namespace wv {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 44100;

// ---- the limiter on its own -------------------------------------------------------------------

struct LimiterCase {
  const char* what;
  double seconds;
  std::function<float(int frame, int channel)> signal;
  bool untouched;  // must pass bit for bit
};

TEST(MixLimiter, PassesWhatIsBelowItsThresholdAndKeepsEverySumBelowFullScale) {
  const double t = TMixLimiter::kThreshold;
  auto noise = [](int frame, int channel) {  // fixed-seed white noise in [-1, 1)
    uint32_t s = uint32_t(frame) * 2654435761u + uint32_t(channel) * 40503u + 1u;
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return float(double(s) / 2147483648.0 - 1.0);
  };
  const LimiterCase cases[] = {
      {"a struck tone just under the threshold", 0.5,
       [&](int f, int) { return float(0.999 * t * std::exp(-f / 8000.0) * std::sin(2 * kPi * 220.0 * f / kRate)); }, true},
      {"a chord at the music's level, left and right apart", 1.0,
       [](int f, int c) {
         const double x = f / double(kRate);
         return float(0.22 * (std::sin(2 * kPi * 196.0 * x) + std::sin(2 * kPi * 247.0 * x + c) +
                              std::sin(2 * kPi * 294.0 * x + 2 * c)));
       },
       true},
      {"silence", 0.2, [](int, int) { return 0.0f; }, true},
      {"eight effects at full scale at once", 0.6, [&](int f, int c) { return 3.2f * noise(f, c); }, false},
      {"a deep loud hum", 0.6, [](int f, int) { return float(2.5 * std::sin(2 * kPi * 55.0 * f / kRate)); }, false},
      {"one enormous click", 0.2, [](int f, int) { return f == 100 ? 1e6f : 0.0f; }, false},
      {"broken samples", 0.1,
       [](int f, int c) { return f % 7 == 3 ? (c ? INFINITY : NAN) : 0.3f; }, false},
  };
  for (const LimiterCase& k : cases) {
    SCOPED_TRACE(k.what);
    TMixLimiter lim;
    lim.Configure(kRate, 2);
    const int frames = int(k.seconds * kRate);
    std::vector<float> in(size_t(frames) * 2), out;
    for (int f = 0; f < frames; ++f)
      for (int c = 0; c < 2; ++c) in[size_t(f) * 2 + size_t(c)] = k.signal(f, c);
    out = in;
    for (int at = 0; at < frames; at += 1024) lim.Process(out.data() + size_t(at) * 2, std::min(1024, frames - at));
    if (k.untouched) {
      EXPECT_EQ(std::memcmp(in.data(), out.data(), in.size() * sizeof(float)), 0);
      EXPECT_EQ(lim.Gain(), 1.0);
      continue;
    }
    float peak = 0.0f;
    for (float v : out) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LE(peak, TMixLimiter::kCeiling + 1e-6);
    EXPECT_LT(peak, 1.0f);
  }
}

// A loud stretch is brought down by a steady gain, not by flattening the waves, and the gain
// comes back smoothly afterwards.
TEST(MixLimiter, LimitsWithASmoothGainAndRecovers) {
  TMixLimiter lim;
  lim.Configure(kRate, 1);
  auto tone = [](int f, double amp) { return float(amp * std::sin(2 * kPi * 330.0 * f / kRate)); };
  // 0.5 s at twice full scale, then 1.5 s of a quiet tone; one frame at a time to watch the gain
  std::vector<double> gains;
  double worstRatioSpread = 0.0;
  for (int f = 0; f < 2 * kRate; ++f) {
    const float x = tone(f, f < kRate / 2 ? 2.0 : 0.3);
    float y = x;
    lim.Process(&y, 1);
    gains.push_back(lim.Gain());
    // after the attack, inside the loud stretch: every sample scaled by the same gain
    if (f > kRate / 10 && f < kRate / 2 && std::fabs(x) > 0.2f)
      worstRatioSpread = std::max(worstRatioSpread, std::fabs(double(y) / x - lim.Gain()));
  }
  EXPECT_LT(worstRatioSpread, 1e-6) << "the loud tone's shape is kept";
  EXPECT_NEAR(gains[size_t(kRate / 2 - 1)], TMixLimiter::kThreshold / 2.0, 0.01);
  double biggestStepUp = 0.0;
  for (size_t i = size_t(kRate / 2); i < gains.size(); ++i)
    biggestStepUp = std::max(biggestStepUp, gains[i] - gains[i - 1]);
  EXPECT_LT(biggestStepUp, 0.001) << "the gain recovers without jumps";
  EXPECT_EQ(gains.back(), 1.0) << "and is fully back a second later";
}

// ---- the whole mix, rendered through the game's sound classes --------------------------------

// A recording made with SDL's disk audio driver, as fractions of full scale.
struct Recording {
  int rate = 0, channels = 0;
  std::vector<double> samples;  // interleaved
  double Seconds() const { return double(samples.size()) / channels / rate; }
  double Peak(double from, double to) const {
    double p = 0.0;
    const size_t end = std::min(samples.size(), size_t(to * rate) * size_t(channels));
    for (size_t i = size_t(from * rate) * size_t(channels); i < end; ++i) p = std::max(p, std::fabs(samples[i]));
    return p;
  }
  // RMS in dB of the loudest `window` seconds between `from` and `to`, and the given fraction
  // (0 to 1) of all such windows, stepping a tenth of a window.
  double WindowRmsDb(double from, double to, double window, double fraction) const {
    const size_t w = size_t(window * rate) * size_t(channels), step = std::max<size_t>(w / 10 / channels * channels, channels);
    const size_t end = std::min(samples.size(), size_t(to * rate) * size_t(channels));
    std::vector<double> all;
    for (size_t a = size_t(from * rate) * size_t(channels); a + w <= end; a += step) {
      double q = 0.0;
      for (size_t i = a; i < a + w; ++i) q += samples[i] * samples[i];
      all.push_back(10.0 * std::log10(q / double(w) + 1e-20));
    }
    if (all.empty()) return -200.0;
    std::sort(all.begin(), all.end());
    return all[std::min(all.size() - 1, size_t(fraction * double(all.size())))];
  }
};

class MixRender : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("wynball-mix-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    raw_ = (dir_ / "mix.raw").string();
    SDL_setenv("SDL_AUDIODRIVER", "disk", 1);
    SDL_setenv("SDL_DISKAUDIOFILE", raw_.c_str(), 1);
    SDL_setenv("SDL_DISKAUDIODELAY", "4", 1);  // faster than real time, still paced
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    ASSERT_TRUE(device_.Initialize());
    Uint16 format = 0;
    Mix_QuerySpec(&rec_.rate, &format, &rec_.channels);
    format_ = format;
    list_.LoadEmbedded();
    list_.AttachTo(&device_);
    music_.FileName = WYNBALL_MUSIC_FILE;
    music_.Open();
  }
  void TearDown() override {
    music_.Close();
    list_.AttachTo(nullptr);
    device_.Finalize();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::filesystem::remove_all(dir_);
  }
  // Seconds of sound the device has written so far.
  double Written() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(raw_, ec);
    return ec ? 0.0 : double(size) / (SDL_AUDIO_BITSIZE(format_) / 8) / rec_.channels / rec_.rate;
  }
  void WaitUntil(double seconds) const {
    while (Written() < start_ + seconds) SDL_Delay(1);
  }
  // Runs `play` while the mixer is held, so that everything it starts sounds from the same sample.
  static void AtOnce(const std::function<void()>& play) {
    SDL_AudioDeviceID id = 0;
    for (SDL_AudioDeviceID d = 1; d < 32 && !id; ++d)
      if (SDL_GetAudioDeviceStatus(d) == SDL_AUDIO_PLAYING) id = d;
    if (id) SDL_LockAudioDevice(id);
    play();
    if (id) SDL_UnlockAudioDevice(id);
  }
  Recording Load() {
    std::ifstream f(raw_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), {});
    if (format_ == AUDIO_F32SYS) {
      rec_.samples.resize(bytes.size() / 4);
      for (size_t i = 0; i < rec_.samples.size(); ++i) {
        float v;
        std::memcpy(&v, &bytes[i * 4], 4);
        rec_.samples[i] = v;
      }
    } else {  // the 16-bit device of older builds
      rec_.samples.resize(bytes.size() / 2);
      for (size_t i = 0; i < rec_.samples.size(); ++i) {
        int16_t v;
        std::memcpy(&v, &bytes[i * 2], 2);
        rec_.samples[i] = v / 32768.0;
      }
    }
    // the scene's time starts with the music
    const size_t skip = std::min(rec_.samples.size(), size_t(start_ * rec_.rate) * size_t(rec_.channels));
    rec_.samples.erase(rec_.samples.begin(), rec_.samples.begin() + long(skip));
    return rec_;
  }

  std::filesystem::path dir_;
  std::string raw_;
  Uint16 format_ = 0;
  double start_ = 0.0;  // where the scene begins in the recording, seconds
  Recording rec_;
  TDXSound device_;
  TDXWaveList list_;
  TMediaPlayer music_;
};

TEST_F(MixRender, TheWorstCaseStaysBelowFullScaleWithTheEffectsAboveTheMusic) {
  // The music from the start of a round; in its full part all eight effects in one frame, then
  // a burst of rammer hits (many copies of one effect); then the music stops and each effect
  // sounds alone.
  const double allAt = 8.0, burstAt = 9.5, quietAt = 10.6, aloneAt = 10.8, slot = 1.35;
  start_ = Written();
  list_.Find("enter").Play(false);
  music_.Play();
  WaitUntil(allAt);
  AtOnce([&] {
    for (int i = 0; i < list_.Count(); ++i) list_.Item(i).Play(false);
  });
  for (int k = 0; k < 8; ++k) {  // a hit every frame at 35 frames a second
    WaitUntil(burstAt + k / 35.0);
    list_.Find("hit_rammer").Play(false);
  }
  WaitUntil(quietAt);
  music_.Stop();
  std::vector<double> startedAt;  // when each effect alone was started, should the test lag behind
  for (int i = 0; i < list_.Count(); ++i) {
    WaitUntil(aloneAt + i * slot);
    startedAt.push_back(Written() - start_);
    list_.Item(i).Play(false);
  }
  WaitUntil(startedAt.back() + slot);
  const Recording r = Load();
  ASSERT_GT(r.Seconds(), startedAt.back() + slot - 0.1);

  double peak = 0.0, sum = 0.0;
  long atFullScale = 0;
  for (double v : r.samples) {
    peak = std::max(peak, std::fabs(v));
    sum += v * v;
    if (std::fabs(v) >= 32767.0 / 32768.0) ++atFullScale;
  }
  const double rmsDb = 10.0 * std::log10(sum / double(r.samples.size()));
  const double clashPeak = r.Peak(allAt, quietAt);
  const double musicTypical = r.WindowRmsDb(3.0, allAt, 0.03, 0.5);
  const double musicLoud = r.WindowRmsDb(3.0, allAt, 0.03, 0.95);
  std::printf("mix: peak %.2f dBFS (all eight at once and the hit burst over the music: %.2f dBFS), "
              "RMS %.1f dB, %ld samples at full scale\n",
              20.0 * std::log10(peak), 20.0 * std::log10(clashPeak), rmsDb, atFullScale);
  std::printf("mix: music %.1f dB typical, %.1f dB loud (30 ms RMS)\n", musicTypical, musicLoud);
  RecordProperty("mix_peak_dbfs", std::to_string(20.0 * std::log10(peak)));
  RecordProperty("mix_rms_db", std::to_string(rmsDb));
  RecordProperty("mix_samples_at_full_scale", std::to_string(atFullScale));
  EXPECT_EQ(atFullScale, 0);
  EXPECT_LT(peak, 1.0);

  // Each effect alone, by its loudest 30 ms, against the music: what happens in play is heard
  // over the music's loud moments, the clock tick and the menu klick over its usual level.
  struct Margin {
    const char* name;
    double overTypical, overLoud;
  };
  const Margin margins[] = {
      {"catch_glint", 8, 3}, {"hit_rammer", 8, 3}, {"klick", 6, -99}, {"clock_tick", 5, -99},
      {"catch_orb", 8, 3},   {"throw_orb", 8, 3},  {"enter", 8, 3},   {"highscore", 8, 3},
  };
  for (int i = 0; i < list_.Count(); ++i) {
    const std::string& name = list_.Item(i).Name();
    const double from = startedAt[size_t(i)], to = i + 1 < list_.Count() ? startedAt[size_t(i) + 1] : from + slot;
    const double loudest = r.WindowRmsDb(from, to, 0.03, 1.0);
    const double alonePeak = r.Peak(from, to);
    std::printf("mix: %-12s %6.1f dB, %+5.1f dB over the typical music, %+5.1f dB over its loud moments, "
                "peak %.2f dBFS\n",
                name.c_str(), loudest, loudest - musicTypical, loudest - musicLoud, 20.0 * std::log10(alonePeak));
    EXPECT_LT(alonePeak, TMixLimiter::kThreshold) << name << " alone is touched by the limiter";
    ASSERT_STREQ(margins[i].name, name.c_str());
    EXPECT_GE(loudest - musicTypical, margins[i].overTypical) << name << " does not stand above the music";
    EXPECT_GE(loudest - musicLoud, margins[i].overLoud) << name << " is lost in the music's loud moments";
  }
}

}  // namespace
}  // namespace wv
