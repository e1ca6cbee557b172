// The frame benchmark of the browser version: the playing frame near the ground in the middle of
// the field (the native BM_FrameNearGround's scene, through the same drawing code), the plain copy
// of the back surface beside it, and the frame as the page shows it (drawn, widened to 32 bits,
// put into the WebGL texture and drawn on the canvas). The page's driver (tests/browser/bench.mjs)
// runs each a given number of times in one call and reads the page thread's CPU time around the
// call, as the native benchmark reads its thread's; tools/browser/bench.sh sets them side by side.
#include <emscripten.h>

#include <cstring>
#include <vector>

#include "common/numeric.h"
#include "common/random.h"
#include "drawing/scenery.h"
#include "media/application.h"
#include "media/display.h"
#include "media/imagelist.h"
#include "media/pixelcopy.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/sparks.h"
#include "shell/playfield.h"

namespace {

using namespace wv;

// The scene and the two displays, for the page's life.
struct TBench {
  TDXDraw display;  // the back surface alone
  TDXDraw shown;    // with the page's canvas
  TDXImageList pictures;
  TFlyer flyer;
  TBalls balls;
  TSparks sparks;
  TBroomchange broomchange;
  std::vector<uint16_t> copy = std::vector<uint16_t>(size_t(TDXDraw::kWidth) * TDXDraw::kHeight);
  std::vector<uint32_t> wide = std::vector<uint32_t>(size_t(TDXDraw::kWidth) * TDXDraw::kHeight);
  volatile uint16_t sink = 0;

  void Compose(TDXDraw& onto) {
    DrawBackground(onto, pictures, Round(flyer.X), Round(flyer.Y));
    DrawPlayfield(onto, pictures, flyer, balls, sparks, broomchange, 12345, 87, false, 10);
  }
};
TBench* bench = nullptr;

}  // namespace

extern "C" {

// n frames composed on the back surface.
EMSCRIPTEN_KEEPALIVE void wv_bench_frames(int n) {
  for (int i = 0; i < n; ++i) bench->Compose(bench->display);
}

// n plain copies of the back surface.
EMSCRIPTEN_KEEPALIVE void wv_bench_copies(int n) {
  const std::vector<uint16_t>& src = bench->display.Surface().Pixels();
  for (int i = 0; i < n; ++i) {
    std::memcpy(bench->copy.data(), src.data(), src.size() * 2);
    bench->sink = bench->sink + bench->copy[size_t(bench->sink) % bench->copy.size()];
  }
}

// The back surface widened to 32 bits n times: by whole bytes as the page does (sdl 0), or by
// SDL's own conversion as SDL would do it for a 16-bit texture (sdl 1).
EMSCRIPTEN_KEEPALIVE void wv_bench_widen(int n, int sdl) {
  const uint16_t* src = bench->display.Surface().Pixels().data();
  for (int i = 0; i < n; ++i) {
    if (sdl) {
      ExpandRgb565BySdl(src, bench->wide.data(), TDXDraw::kWidth, TDXDraw::kHeight);
    } else {
      ExpandRgb565(src, bench->wide.data(), bench->wide.size());
    }
    bench->sink = bench->sink + uint16_t(bench->wide[size_t(bench->sink) % bench->wide.size()]);
  }
}
EMSCRIPTEN_KEEPALIVE void wv_bench_widen_bytes(int n) { wv_bench_widen(n, 0); }
EMSCRIPTEN_KEEPALIVE void wv_bench_widen_sdl(int n) { wv_bench_widen(n, 1); }

// n frames composed and shown on the page's canvas.
EMSCRIPTEN_KEEPALIVE void wv_bench_shown(int n) {
  for (int i = 0; i < n; ++i) {
    bench->Compose(bench->shown);
    bench->shown.Flip();
  }
}

}  // extern "C"

int main() {
  bench = new TBench;
  bench->display.SetHeadless(true);
  bench->display.Initialize();
  std::string error;
  const bool video = TApplication::StartVideo(error);
  if (video) bench->shown.Initialize();
  bench->pictures.LoadEmbedded();
  Rng().Seed(1);
  bench->flyer.X = 2000;
  bench->flyer.Y = 100;
  const double off[4][2] = {{-150, 80}, {170, -60}, {90, 120}, {30, 20}};
  for (size_t i = 0; i < 4; ++i) {
    bench->balls.Balls[i].X = bench->flyer.X + off[i][0];
    bench->balls.Balls[i].Y = bench->flyer.Y + off[i][1];
    bench->balls.Balls[i].Free = 1;
  }
  bench->Compose(bench->display);  // warm: the pictures converted, the caches filled
  EM_ASM({ if (Module["onBenchReady"]) Module["onBenchReady"]($0); }, video ? 1 : 0);
  return 0;
}
