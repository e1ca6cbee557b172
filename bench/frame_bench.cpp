// Cost of composing one playing frame on the 640 x 480 back surface, against the plain copy of
// that surface as the yardstick (BM_SurfaceCopy). Every Frame benchmark draws through the game's
// own objects and drawing procedures in the order of the playing frame, and carries two ratios
// to the copy, both in the thread's CPU time:
//   xCopy        its time per frame over the median time per copy of BM_SurfaceCopy's runs
//                (0 when a filter left BM_SurfaceCopy out);
//   xCopyPaired  the median of frame/copy ratios measured in alternating short blocks right
//                after the benchmark, so that a load on the machine which changes during the
//                run weighs on both sides of each ratio alike.
// With WYNBALL_FRAME_PNG set to a folder, each Frame benchmark writes the frame it measures there.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/numeric.h"
#include "common/png.h"
#include "common/random.h"
#include "drawing/fonttext.h"
#include "drawing/scenery.h"
#include "drawing/scoreclock.h"
#include "media/display.h"
#include "media/imagelist.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/sparks.h"
#include "shell/playfield.h"

namespace wv {
namespace {

// The calling thread's CPU time, nanoseconds.
double ThreadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// CPU time of one copy of the back surface, nanoseconds, for every run of the copy benchmark,
// with the run's iteration count.
struct CopyRun {
  int64_t iterations;
  double ns;
};
std::vector<CopyRun> g_copyRuns;

// The median over the measured runs (those with the most iterations; the shorter ones only
// found the iteration count).
double MedianCopyNs() {
  int64_t most = 0;
  for (const CopyRun& r : g_copyRuns) most = std::max(most, r.iterations);
  std::vector<double> v;
  for (const CopyRun& r : g_copyRuns)
    if (r.iterations == most) v.push_back(r.ns);
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The pictures and the display, loaded once for all benchmarks.
struct Media {
  TDXDraw display;
  TDXImageList pictures;
  Media() {
    display.SetHeadless(true);
    display.Initialize();
    pictures.LoadEmbedded();
  }
};

Media& TheMedia() {
  static Media m;
  return m;
}

// Everything a playing frame draws, as the running game holds it.
struct Scene {
  TFlyer flyer;
  TBalls balls;
  TSparks sparks;
  TBroomchange broomchange;
  int32_t score = 12345;
  int32_t clock = 87;
  int32_t secondsPlayed = 10;
};

// One playing frame as the frame handler draws it: the background, then the playfield.
void ComposeFrame(Media& m, Scene& s) {
  DrawBackground(m.display, m.pictures, Round(s.flyer.X), Round(s.flyer.Y));
  DrawPlayfield(m.display, m.pictures, s.flyer, s.balls, s.sparks, s.broomchange, s.score, s.clock, false,
                s.secondsPlayed);
}

// Puts the four balls around the flyer, on the screen.
void BallsAround(Scene& s) {
  const double fx = s.flyer.X, fy = s.flyer.Y;
  const double off[4][2] = {{-150, 80}, {170, -60}, {90, 120}, {30, 20}};
  for (size_t i = 0; i < 4; ++i) {
    s.balls.Balls[i].X = fx + off[i][0];
    s.balls.Balls[i].Y = fy + off[i][1];
    s.balls.Balls[i].Free = 1;
  }
}

void WriteFrame(Media& m, const std::string& name) {
  const char* dir = std::getenv("WYNBALL_FRAME_PNG");
  if (dir == nullptr || *dir == 0) return;
  const TSurface& s = m.display.Surface();
  std::vector<uint8_t> rgb;
  rgb.reserve(size_t(s.Width()) * size_t(s.Height()) * 3);
  for (uint16_t c : s.Pixels()) {
    rgb.push_back(Red8(c));
    rgb.push_back(Green8(c));
    rgb.push_back(Blue8(c));
  }
  WritePng(std::string(dir) + "/" + name + ".png", s.Width(), s.Height(), rgb);
}

// Frames and copies in alternating blocks; the median of the blocks' time ratios.
double PairedRatio(Media& m, Scene& s) {
  constexpr int kBlocks = 7, kPerBlock = 20;
  static std::vector<uint16_t> copyTarget(size_t(TDXDraw::kWidth) * TDXDraw::kHeight);
  const std::vector<uint16_t>& src = m.display.Surface().Pixels();
  std::vector<double> ratios;
  for (int b = 0; b < kBlocks; ++b) {
    const double t0 = ThreadCpuNs();
    for (int i = 0; i < kPerBlock; ++i) {
      ComposeFrame(m, s);
      benchmark::ClobberMemory();
    }
    const double t1 = ThreadCpuNs();
    for (int i = 0; i < kPerBlock; ++i) {
      std::memcpy(copyTarget.data(), src.data(), src.size() * 2);
      benchmark::DoNotOptimize(copyTarget.data());
      benchmark::ClobberMemory();
    }
    const double t2 = ThreadCpuNs();
    if (t2 > t1) ratios.push_back((t1 - t0) / (t2 - t1));
  }
  if (ratios.empty()) return 0;
  std::sort(ratios.begin(), ratios.end());
  return ratios[ratios.size() / 2];
}

void RunFrames(benchmark::State& state, Scene& s, const char* name) {
  Media& m = TheMedia();
  m.display.Surface().Fill(0);
  ComposeFrame(m, s);
  WriteFrame(m, name);
  const double t0 = ThreadCpuNs();
  for (auto _ : state) {
    ComposeFrame(m, s);
    benchmark::DoNotOptimize(m.display.Surface().Pixels().data());
    benchmark::ClobberMemory();
  }
  const double ns = ThreadCpuNs() - t0;
  const double perFrame = state.iterations() > 0 ? ns / double(state.iterations()) : 0;
  const double copy = MedianCopyNs();
  state.counters["xCopy"] = copy > 0 ? perFrame / copy : 0;
  state.counters["xCopyPaired"] = PairedRatio(m, s);
}

// The yardstick: the whole back surface copied into another buffer.
void BM_SurfaceCopy(benchmark::State& state) {
  Media& m = TheMedia();
  const std::vector<uint16_t>& src = m.display.Surface().Pixels();
  std::vector<uint16_t> dst(size_t(TDXDraw::kWidth) * TDXDraw::kHeight, 1);
  const size_t bytes = size_t(TDXDraw::kWidth) * TDXDraw::kHeight * 2;
  const double t0 = ThreadCpuNs();
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  const double ns = ThreadCpuNs() - t0;
  if (state.iterations() > 0) g_copyRuns.push_back({int64_t(state.iterations()), ns / double(state.iterations())});
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_SurfaceCopy);

// Near the ground in the middle of the field: sky, hills and grass all drawn.
void BM_FrameNearGround(benchmark::State& state) {
  Rng().Seed(1);
  Scene s;
  s.flyer.X = 2000;
  s.flyer.Y = 100;
  BallsAround(s);
  RunFrames(state, s, "FrameNearGround");
}
BENCHMARK(BM_FrameNearGround);

// High in the sky: the sky alone behind the flyer, with its upside-down mirror image at the top.
void BM_FrameHighSky(benchmark::State& state) {
  Rng().Seed(2);
  Scene s;
  s.flyer.X = 1000;
  s.flyer.Y = 1800;
  BallsAround(s);
  RunFrames(state, s, "FrameHighSky");
}
BENCHMARK(BM_FrameHighSky);

// Everything at once near the ground: blood splash and glint burst alive, the orb fading after
// a goal beside the flyer, the broom board up, a full ring of sparks of all three brooms, the
// start-of-round text, and the flyer near the side edge with its mirror image.
void SetUpBusyScene(Scene& s, double x, double y) {
  s.flyer.X = x;
  s.flyer.Y = y;
  s.flyer.FrameRate = 35;
  s.flyer.Frame = 3;
  // Climbing fast to the right: the flyer and its mirror images are drawn tilted.
  s.flyer.MaxSpeed = 17;
  s.flyer.SpeedX = 12;
  s.flyer.SpeedY = 9;
  BallsAround(s);
  s.balls.GoalFade = 20;
  s.balls.GlintFrame = 5;
  s.broomchange.BoardTime = 40;
  s.broomchange.Current = 1;
  s.secondsPlayed = 1;
  for (size_t i = 0; i < s.sparks.Sparks.size(); ++i) {
    TSparkRecord& k = s.sparks.Sparks[i];
    k.Alive = true;
    k.Kind = uint8_t(i % 3);
    k.Fade = uint8_t(i % 5);
    k.X = x - 20 - double(i) * 3;
    k.Y = y + double(int(i % 7) - 3) * 4;
  }
  // Both effects spread out for a few updates, then held there: every frame draws them alive.
  s.flyer.Blood.Spawn(4.0, -2.0);
  s.balls.Burst.Start();
  for (int i = 0; i < 8; ++i) {
    s.flyer.Blood.Update(35);
    s.balls.Burst.Update(35);
  }
  if (s.flyer.Blood.Active == 0) s.flyer.Blood.Spawn(4.0, -2.0);
  if (s.balls.Burst.Active == 0) s.balls.Burst.Start();
}

void BM_FrameEffects(benchmark::State& state) {
  Rng().Seed(3);
  Scene s;
  SetUpBusyScene(s, 2000, 100);
  RunFrames(state, s, "FrameEffects");
}
BENCHMARK(BM_FrameEffects);

// The same busy scene in a corner of the field, near the ground and the side edge: the most
// pictures one frame can draw, including a turned, blended mirror image.
void BM_FrameEffectsEdge(benchmark::State& state) {
  Rng().Seed(4);
  Scene s;
  SetUpBusyScene(s, 3900, 100);
  RunFrames(state, s, "FrameEffectsEdge");
}
BENCHMARK(BM_FrameEffectsEdge);

// High up at the side edge: both mirror images (beside and upside down) are blended in.
void BM_FrameHighCorner(benchmark::State& state) {
  Rng().Seed(5);
  Scene s;
  SetUpBusyScene(s, 3900, 1900);
  RunFrames(state, s, "FrameHighCorner");
}
BENCHMARK(BM_FrameHighCorner);

}  // namespace
}  // namespace wv
