// The frame benchmark of the browser version: composes the playing frame near the ground in the
// middle of the field (the native BM_FrameNearGround's scene, through the same drawing code) over
// and over for about two seconds, and the plain copy of the back surface beside it, then hands
// the page the time per frame and per copy in milliseconds. tools/browser/bench.sh sets them
// against the native benchmark's in the same run.
#include <emscripten.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "common/numeric.h"
#include "common/random.h"
#include "drawing/scenery.h"
#include "media/display.h"
#include "media/imagelist.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/sparks.h"
#include "shell/playfield.h"

namespace {

double NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Runs step over and over for at least ms milliseconds; the time per step.
template <typename F>
double MsPerStep(F step, double ms) {
  int n = 0;
  const double t0 = NowMs();
  double t = t0;
  do {
    for (int i = 0; i < 10; ++i) step();
    n += 10;
    t = NowMs();
  } while (t - t0 < ms);
  return (t - t0) / n;
}

}  // namespace

int main() {
  using namespace wv;
  TDXDraw display;
  display.SetHeadless(true);
  display.Initialize();
  TDXImageList pictures;
  pictures.LoadEmbedded();
  Rng().Seed(1);
  TFlyer flyer;
  TBalls balls;
  TSparks sparks;
  TBroomchange broomchange;
  flyer.X = 2000;
  flyer.Y = 100;
  const double off[4][2] = {{-150, 80}, {170, -60}, {90, 120}, {30, 20}};
  for (size_t i = 0; i < 4; ++i) {
    balls.Balls[i].X = flyer.X + off[i][0];
    balls.Balls[i].Y = flyer.Y + off[i][1];
    balls.Balls[i].Free = 1;
  }
  auto frame = [&] {
    DrawBackground(display, pictures, Round(flyer.X), Round(flyer.Y));
    DrawPlayfield(display, pictures, flyer, balls, sparks, broomchange, 12345, 87, false, 10);
  };
  std::vector<uint16_t> copy(size_t(TDXDraw::kWidth) * TDXDraw::kHeight);
  const std::vector<uint16_t>& src = display.Surface().Pixels();
  volatile uint16_t sink = 0;
  auto copyStep = [&] {
    std::memcpy(copy.data(), src.data(), src.size() * 2);
    sink = sink + copy[size_t(sink) % copy.size()];
  };
  frame();  // warm: the pictures converted, the caches filled
  MsPerStep(frame, 200);
  const double frameMs = MsPerStep(frame, 2000);
  const double copyMs = MsPerStep(copyStep, 500);
  EM_ASM({ if (Module["onBench"]) Module["onBench"]($0, $1); }, frameMs, copyMs);
  return 0;
}
