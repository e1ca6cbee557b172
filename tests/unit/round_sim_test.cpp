// Whole rounds played headless with scripted input, in the frame loop's order: flyer, balls,
// broom selection, spark trail and every Draw, with a round clock that loses one second every
// `rate` frames. Checks that nothing leaves the field or turns NaN/infinite at frame rates from 1
// to 1000, and that every round ends.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "common/numeric.h"
#include "common/random.h"
#include "media/display.h"
#include "media/imagelist.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/sparks.h"
#include "headless_screen.h"

namespace wv {
namespace {

struct Tally {
  int frames = 0, catches = 0, throws = 0, hits = 0, glints = 0, goals = 0, broomChanges = 0;
};

// The player: six seconds of chasing the orb and carrying it to the goal, then three seconds of
// a fixed pattern of held directions and throws; the broom button now and then.
TDXInputStates Script(int frame, int32_t rate, const TFlyer& flyer, const TBalls& balls) {
  TDXInputStates s;
  const int second = frame / rate;
  if (second % 9 < 6) {
    const bool carrying = flyer.Carrying || balls.Balls[TBalls::kOrbSlot].Free == 0;
    const double tx = carrying ? 2000 : balls.Balls[TBalls::kOrbSlot].X;
    const double ty = carrying ? 1000 : balls.Balls[TBalls::kOrbSlot].Y;
    const double dx = tx - flyer.X, dy = ty - flyer.Y;
    if (dx > 10) s.Include(isRight);
    if (dx < -10) s.Include(isLeft);
    if (dy > 10) s.Include(isUp);
    if (dy < -10) s.Include(isDown);
    if (carrying && std::fabs(dx) < 350 && std::fabs(dy) < 60) s.Include(isButton1);
  } else {
    static constexpr TDXInputState kDirs[8][2] = {
        {isUp, isUp},     {isUp, isRight}, {isRight, isRight}, {isDown, isRight},
        {isDown, isDown}, {isDown, isLeft}, {isLeft, isLeft},  {isUp, isLeft}};
    const int step = int(int64_t(frame) * 5 / rate);
    if (step % 5 != 4) {
      s.Include(kDirs[step % 8][0]);
      s.Include(kDirs[step % 8][1]);
    }
    if (step % 3 == 0) s.Include(isButton1);
  }
  if (int64_t(frame) * 3 / rate % 17 == 5) s.Include(isButton2);
  return s;
}

bool Finite(double v) { return std::isfinite(v); }

void CheckParticles(const TParticle* ps, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    ASSERT_TRUE(Finite(ps[i].X) && Finite(ps[i].Y) && Finite(ps[i].SpeedX) && Finite(ps[i].SpeedY));
  }
}

void CheckWorld(const TFlyer& flyer, const TBalls& balls, const TSparks& sparks, int32_t score, int32_t clock) {
  ASSERT_TRUE(Finite(flyer.SpeedX) && Finite(flyer.SpeedY) && Finite(flyer.MaxSpeed));
  ASSERT_GE(flyer.X, 0);
  ASSERT_LE(flyer.X, 4000);
  ASSERT_GE(flyer.Y, 0);
  ASSERT_LE(flyer.Y, 2000);
  for (const TBallRecord& b : balls.Balls) {
    ASSERT_TRUE(Finite(b.X) && Finite(b.Y) && Finite(b.SpeedX) && Finite(b.SpeedY)) << "kind " << int(b.Kind);
    ASSERT_GE(b.Y, 0) << "kind " << int(b.Kind);
    if (b.Kind <= 1 && b.Free == 1) {
      // Orb and glint stay in the field; a throw may land one step beyond a wall.
      ASSERT_GT(b.X, -100) << "kind " << int(b.Kind);
      ASSERT_LT(b.X, 4100) << "kind " << int(b.Kind);
      ASSERT_LT(b.Y, 2100) << "kind " << int(b.Kind);
    } else {
      // Rammers have no side walls and no ceiling but chase the flyer: they never stray far.
      ASSERT_LT(std::fabs(b.X - flyer.X) + std::fabs(b.Y - flyer.Y), 20000) << "kind " << int(b.Kind);
    }
  }
  ASSERT_LE(balls.GoalFade, 85);
  ASSERT_LE(balls.GlintFrame, 7);
  CheckParticles(flyer.Blood.Particles.data(), flyer.Blood.Particles.size());
  CheckParticles(balls.Burst.Particles.data(), balls.Burst.Particles.size());
  for (const TSparkRecord& s : sparks.Sparks) {
    if (s.Alive) {
      ASSERT_TRUE(Finite(s.X) && Finite(s.Y)) << "spark";
    }
  }
  ASSERT_GE(score, 0);
  ASSERT_GE(clock, -3);
}

struct SimCase {
  int32_t rate;
  uint32_t seed;
  int32_t roundSeconds;
  int rounds;
};

class RoundSimTest : public HeadlessScreen<testing::TestWithParam<SimCase>> {
 protected:
};

TEST_P(RoundSimTest, RoundsStayInTheFieldAndEnd) {
  const SimCase& c = GetParam();
  Rng().Seed(c.seed);
  // Created once like at start-up; the broom selection and the sparks live across rounds.
  TFlyer flyer;
  TSparks sparks;
  TBalls balls;
  TBroomchange broom;
  display_->Surface().Fill(Rgb565(20, 40, 90));
  Tally total;
  for (int round = 0; round < c.rounds; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    flyer.Reset();
    balls.Reset();
    int32_t clock = c.roundSeconds, score = 0;
    Tally t;
    // The round's clock can only be lengthened by glint catches (10 s each).
    int frame = 0;
    for (; clock != -3; ++frame) {
      ASSERT_LE(int64_t(frame), int64_t(c.rate) * (c.roundSeconds + 4 + 10 * int64_t(t.glints)))
          << "the round did not end";
      // The frame timer reports no rate until it has measured one second.
      const int32_t reported = frame < c.rate ? 0 : c.rate;
      const TDXInputStates states = Script(frame, c.rate, flyer, balls);
      if (clock >= 0) {
        switch (flyer.Update(reported, score, clock, states)) {
          case seCatchOrb: ++t.catches; break;
          case seThrowOrb: ++t.throws; break;
          case seHitRammer: ++t.hits; break;
          case seCatchGlint: ++t.glints; break;
          default: break;
        }
        if (balls.Update(flyer, score) == seCatchGlint) ++t.goals;
      }
      const uint8_t before = broom.Current;
      broom.Update(flyer.Broom, states);
      if (broom.Current != before) ++t.broomChanges;
      broom.Draw(*display_, *pictures_);
      sparks.Update(flyer);
      const int32_t camX = Round(flyer.X), camY = Round(flyer.Y);
      sparks.Draw(*display_, *pictures_, camX, camY);
      balls.Draw(*display_, *pictures_, camX, camY);
      flyer.Draw(*display_, *pictures_);
      CheckWorld(flyer, balls, sparks, score, clock);
      if (testing::Test::HasFatalFailure()) return;
      // One second of game time every `rate` frames; the clock stops at -3.
      if ((frame + 1) % c.rate == 0 && clock >= -2) clock -= 1;
    }
    t.frames = frame;
    total.frames += t.frames;
    total.catches += t.catches;
    total.throws += t.throws;
    total.hits += t.hits;
    total.glints += t.glints;
    total.goals += t.goals;
    total.broomChanges += t.broomChanges;
  }
  RecordProperty("frames", total.frames);
  RecordProperty("catches", total.catches);
  RecordProperty("throws", total.throws);
  RecordProperty("hits", total.hits);
  RecordProperty("goals", total.goals);
  EXPECT_GT(total.broomChanges, 0);
  if (c.rate >= 35 && c.rate <= 144) {
    // The chasing script really plays: it catches and throws the orb. (At 1000 frames per second
    // the protection after a hit lasts 200 updates, a fifth of a second, and the rammers end the
    // round within seconds.)
    EXPECT_GT(total.catches, 0);
    EXPECT_GT(total.throws, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, RoundSimTest,
    testing::Values(SimCase{1, 11, 120, 2}, SimCase{2, 12, 120, 2}, SimCase{3, 13, 120, 2},
                    SimCase{35, 14, 120, 2}, SimCase{35, 99, 120, 1}, SimCase{60, 15, 120, 2},
                    SimCase{144, 16, 120, 1}, SimCase{1000, 17, 120, 1}),
    [](const testing::TestParamInfo<SimCase>& i) {
      return "Rate" + std::to_string(i.param.rate) + "Seed" + std::to_string(i.param.seed);
    });

}  // namespace
}  // namespace wv
