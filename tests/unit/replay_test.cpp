// Replays a recorded round through the real frame loop, game clock and key handler, headless,
// from a fixed seed, and compares where it ends with what it gave when it was recorded. Any
// unintended change to the rules, the order of work in a frame or the random draws shows here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "common/numeric.h"
#include "scripted_player.h"
#include "shell/form.h"
#include "scratch.h"

namespace wv {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int32_t score, clock, flyerX, flyerY, orbX, orbY, glintX, glintY;
  uint8_t state, broom;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Outcome& r) {
  return o << "{" << r.score << ", " << r.clock << ", " << r.flyerX << ", " << r.flyerY << ", " << r.orbX << ", "
           << r.orbY << ", " << r.glintX << ", " << r.glintY << ", " << int(r.state) << ", " << int(r.broom) << "}";
}

Outcome Replay(uint32_t seed, int frames) {
  uint32_t now = 50000;
  std::vector<int> held;
  TFormOptions o;
  o.headless = true;
  o.sound = false;
  o.clock = [&] { return now; };
  o.seeded = true;
  o.seed = seed;
  TForm1 form(o);
  form.DXInput.KeyboardSource = [&](TKeyFlags& k) {
    for (int vk : held) k[size_t(vk)] = true;
  };
  form.Load();
  form.DXTimer.Idle();  // the start-up frame
  form.FormKeyDown(VK_RETURN);
  for (int i = 0; i < frames && form.GameState == gsPlaying; ++i) {
    now += (i % 3 == 2) ? 16 : 17;  // 60 frames per second
    held = ScriptedKeys(form, i);
    form.Timer.Poll();
    form.DXTimer.Idle();
  }
  const TBallRecord& orb = form.GameBalls->Balls[3];
  const TBallRecord& glint = form.GameBalls->Balls[2];
  return Outcome{form.Score,        form.Clock,         Round(form.GameFlyer->X), Round(form.GameFlyer->Y),
                 Round(orb.X),      Round(orb.Y),       Round(glint.X),           Round(glint.Y),
                 form.GameState,    form.GameFlyer->Broom.Index};
}

TEST(Replay, RecordedRoundsEndWhereTheyDid) {
  const fs::path old = fs::current_path();
  const fs::path dir = test::MakeScratchDir("wynball-replay");
  fs::current_path(dir);
  struct Case { uint32_t seed; int frames; Outcome want; };
  const Case cases[] = {
      {1, 3000, {45, 50, 1787, 1166, 1887, 1266, 3065, 192, gsPlaying, 0}},
      {20261212, 3000, {30, 40, 1347, 842, 582, 823, 3208, 202, gsPlaying, 0}},
      {77, 9000, {40, -3, 2126, 1495, 644, 1604, 1651, 1793, gsHighscore, 2}},  // to the name entry
  };
  for (const Case& c : cases) {
    const Outcome got = Replay(c.seed, c.frames);
    EXPECT_EQ(got, c.want) << "seed " << c.seed;
  }
  fs::current_path(old);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace wv
