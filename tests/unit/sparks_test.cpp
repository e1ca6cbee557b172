// Spark trail: life and fade steps, ring order, how often sparks are shed, where they start
// behind the broom, the broom's picture, frame rates 0 to 3 and the drawing.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/random.h"
#include "media/display.h"
#include "media/imagelist.h"
#include "objects/flyer.h"
#include "objects/sparks.h"
#include "headless_screen.h"

namespace wv {
namespace {

// A flyer scaled for the rate (MaxSpeed 17 * 35 / rate), at (2000, 1000), at rest.
TFlyer FlyerAtRate(int32_t rate) {
  TFlyer f;
  int32_t score = 0, clock = 120;
  f.Update(rate, score, clock, TDXInputStates());
  f.Y = 1000;
  return f;
}

struct Track {
  int32_t age;
  uint8_t fade;
  bool alive;
  bool operator==(const Track&) const = default;
};

TEST(SparksTest, LifeAndFadeStepsAt60FramesPerSecond) {
  TFlyer flyer = FlyerAtRate(60);
  flyer.SpeedX = 9;  // fast enough to shed a spark every update
  TSparks sparks;
  Rng().Seed(8);
  sparks.Update(flyer);
  ASSERT_EQ(sparks.LastSlot, 1);  // the first spark goes into slot 1
  ASSERT_EQ(sparks.Sparks[1].Life, 85);
  EXPECT_FALSE(sparks.Sparks[0].Alive);
  std::vector<Track> seen{{sparks.Sparks[1].Age, sparks.Sparks[1].Fade, sparks.Sparks[1].Alive}};
  for (int n = 2; n <= 90; ++n) {
    sparks.Update(flyer);
    seen.push_back({sparks.Sparks[1].Age, sparks.Sparks[1].Fade, sparks.Sparks[1].Alive});
  }
  for (int n = 1; n <= 90; ++n) {
    const int age = std::min(n, 85);
    // Fade steps at ages 17, 34, 51, 68 and 85: pattern 4 at ages 1..16, pattern 0 at 68..84.
    const Track want{age, uint8_t(age / 17), n < 85};
    ASSERT_EQ(seen[size_t(n - 1)], want) << "update " << n;
  }
  // Slot 0 follows slot 99.
  for (int n = 91; n <= 99; ++n) sparks.Update(flyer);
  EXPECT_EQ(sparks.LastSlot, 99);
  sparks.Update(flyer);
  EXPECT_EQ(sparks.LastSlot, 0);
  EXPECT_EQ(sparks.Sparks[0].Age, 1);
  EXPECT_TRUE(sparks.Sparks[0].Alive);
}

struct LifeCase {
  int32_t rate;
  int32_t life;
  int32_t fadeEvery;  // the pattern steps every this many updates
};

class SparksLifeTest : public testing::TestWithParam<LifeCase> {};

TEST_P(SparksLifeTest, LivesAboutOnePointFourSeconds) {
  const LifeCase& c = GetParam();
  TFlyer flyer = FlyerAtRate(c.rate);
  TSparks sparks;
  sparks.EmitTick = std::numeric_limits<int32_t>::max() - 1;  // emit at the first update
  sparks.Update(flyer);
  ASSERT_EQ(sparks.LastSlot, 1);
  const TSparkRecord& s = sparks.Sparks[1];
  EXPECT_EQ(s.Life, c.life);
  // Followed one update past its death, or over the first 400 updates of a very long life.
  const int32_t last = std::min<int32_t>(c.life, 399) + 1;
  for (int32_t n = 1; n <= last; ++n) {
    const int age = std::min(n, c.life);
    ASSERT_EQ(s.Age, age) << "update " << n;
    ASSERT_EQ(s.Fade, age / c.fadeEvery) << "update " << n;
    ASSERT_EQ(s.Alive, n < c.life) << "update " << n;
    sparks.EmitTick = std::numeric_limits<int32_t>::min();  // no further sparks
    sparks.Update(flyer);
  }
  EXPECT_EQ(sparks.LastSlot, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, SparksLifeTest,
    // At 1 to 3 frames per second a fifth of the life is 0 updates: the pattern steps every update.
    testing::Values(LifeCase{1, 1, 1}, LifeCase{2, 2, 1}, LifeCase{3, 4, 1}, LifeCase{7, 10, 2},
                    LifeCase{35, 50, 10}, LifeCase{60, 85, 17}, LifeCase{144, 205, 41},
                    // The life saturates instead of overflowing.
                    LifeCase{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                             429496729}));

struct IntervalCase {
  const char* name;
  int32_t rate;
  double speedX;
  int interval;
};

class SparksIntervalTest : public testing::TestWithParam<IntervalCase> {};

TEST_P(SparksIntervalTest, ShedsFasterWhenFlyingFaster) {
  const IntervalCase& c = GetParam();
  TFlyer flyer = FlyerAtRate(c.rate);
  flyer.SpeedX = c.speedX;
  TSparks sparks;
  std::vector<int> emitted;
  for (int n = 1; n <= 3 * c.interval; ++n) {
    const int32_t before = sparks.LastSlot;
    sparks.Update(flyer);
    if (sparks.LastSlot != before) emitted.push_back(n);
  }
  EXPECT_EQ(emitted, (std::vector<int>{c.interval, 2 * c.interval, 3 * c.interval}));
}

INSTANTIATE_TEST_SUITE_P(
    Speeds, SparksIntervalTest,
    testing::Values(IntervalCase{"AtRest60", 60, 0, 60}, IntervalCase{"AtRest35", 35, 0, 35},
                    IntervalCase{"V1", 60, 1, 12}, IntervalCase{"V2", 60, 2, 6}, IntervalCase{"V3", 60, 3, 4},
                    IntervalCase{"V4", 60, 4, 3}, IntervalCase{"V5", 60, 5, 2}, IntervalCase{"V7", 60, 7, 2},
                    IntervalCase{"V8", 60, 8, 1},
                    // The speed class keeps only its low 8 bits: 256 counts as 0, 257 as 1.
                    IntervalCase{"V256WrapsToRest", 60, 256, 60}, IntervalCase{"V257WrapsTo1", 60, 257, 12}),
    [](const testing::TestParamInfo<IntervalCase>& i) { return std::string(i.param.name); });

struct OffsetCase {
  const char* name;
  double speedX, speedY;  // kMax stands for the flyer's MaxSpeed
  int ox, oy;
};
constexpr double kMax = 1e9;

class SparksOffsetTest : public testing::TestWithParam<OffsetCase> {};

TEST_P(SparksOffsetTest, StartsBehindTheBroomWithJitterAndDrift) {
  const OffsetCase& c = GetParam();
  TFlyer flyer = FlyerAtRate(60);
  flyer.X = 2000.4;  // rounds to 2000
  flyer.Y = 1000.6;  // rounds to 1001
  flyer.SpeedX = c.speedX == kMax ? flyer.MaxSpeed : c.speedX == -kMax ? -flyer.MaxSpeed : c.speedX;
  flyer.SpeedY = c.speedY == kMax ? flyer.MaxSpeed : c.speedY == -kMax ? -flyer.MaxSpeed : c.speedY;
  TSparks sparks;
  sparks.EmitTick = 1000;  // due
  Rng().Seed(123);
  sparks.Update(flyer);
  // The draws in order: x jitter, y jitter, vertical drift, horizontal drift.
  Rng().Seed(123);
  const int jx = Random(10), jy = Random(10), dy = Random(80), dx = Random(100);
  const TSparkRecord& s = sparks.Sparks[1];
  ASSERT_TRUE(s.Alive);
  EXPECT_DOUBLE_EQ(s.SpeedY, dy / 100.0 - 0.5);
  EXPECT_DOUBLE_EQ(s.SpeedX, dx / 100.0 - 0.5);
  // Born and moved once in the same update.
  EXPECT_DOUBLE_EQ(s.X, 2000 - c.ox + jx - 5 + s.SpeedX);
  EXPECT_DOUBLE_EQ(s.Y, 1001 - c.oy + jy - 5 + s.SpeedY);
  EXPECT_EQ(s.Age, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, SparksOffsetTest,
    testing::Values(OffsetCase{"Right", 9, 0, 30, 0}, OffsetCase{"Left", -9, 0, -30, 0},
                    OffsetCase{"AtRest", 0, 0, 30, 0},
                    // Straight up at top speed: elevation 45 of 256.
                    OffsetCase{"Up", 0, kMax, 13, 27}, OffsetCase{"Down", 0, -kMax, 13, -27},
                    OffsetCase{"UpRight", 5, 5, 28, 11}, OffsetCase{"DownLeft", -5, -5, -28, -11},
                    // Below speed class 1 the direction factor is 1000 and the angle wraps (1361 = 81).
                    OffsetCase{"SlowClimb", 0, 0.3, -12, 27}),
    [](const testing::TestParamInfo<OffsetCase>& i) { return std::string(i.param.name); });

TEST(SparksTest, FrameRateZeroShedsNothingButSparksStillAge) {
  TFlyer flyer;  // never updated: FrameRate 0 and MaxSpeed 0
  flyer.SpeedY = 5;
  flyer.SpeedX = -3;
  TSparks sparks;
  sparks.Sparks[40] = {100, 200, 0.25, -0.5, 3, 50, 0, 1, true};
  sparks.LastSlot = 40;
  const uint32_t state = Rng().State();
  for (int i = 0; i < 7; ++i) sparks.Update(flyer);
  EXPECT_EQ(sparks.LastSlot, 40);
  EXPECT_EQ(Rng().State(), state);
  EXPECT_EQ(sparks.Sparks[40].Age, 10);
  EXPECT_EQ(sparks.Sparks[40].Fade, 1);  // stepped at age 10
  EXPECT_DOUBLE_EQ(sparks.Sparks[40].X, 101.75);
  EXPECT_DOUBLE_EQ(sparks.Sparks[40].Y, 196.5);
  EXPECT_EQ(sparks.EmitTick, 7);
}

TEST(SparksTest, MaxSpeedZeroCountsAsLevelFlight) {
  TFlyer flyer;  // MaxSpeed 0, as before the flyer's first update
  flyer.FrameRate = 60;
  flyer.SpeedY = 5;
  TSparks sparks;
  sparks.EmitTick = 1000;
  Rng().Seed(6);
  sparks.Update(flyer);
  Rng().Seed(6);
  const int jx = Random(10), jy = Random(10);
  ASSERT_TRUE(sparks.Sparks[1].Alive);
  EXPECT_DOUBLE_EQ(sparks.Sparks[1].X, 2000 - 30 + jx - 5 + sparks.Sparks[1].SpeedX);
  EXPECT_DOUBLE_EQ(sparks.Sparks[1].Y, 0 - 0 + jy - 5 + sparks.Sparks[1].SpeedY);
}

TEST(SparksTest, NewSparksTakeTheCurrentBroom) {
  TFlyer flyer = FlyerAtRate(60);
  flyer.SpeedX = 9;
  TSparks sparks;
  sparks.Update(flyer);
  flyer.Broom.Index = 2;
  sparks.Update(flyer);
  EXPECT_EQ(sparks.Sparks[1].Kind, 0);
  EXPECT_EQ(sparks.Sparks[2].Kind, 2);
}

class SparksDrawTest : public HeadlessScreen<> {
 protected:
  static constexpr uint16_t kBack = Rgb565(0, 0, 80);
};

TEST_F(SparksDrawTest, PictureOfTheBroomWithThePatternOfTheFade) {
  TSparks sparks;
  // Camera at (2000, 1000); a spark at world (x, y) shows at (round(x) + 320 - 2000, 1240 - round(y)).
  sparks.Sparks[3] = {1900.5, 1100, 0, 0, 1, 85, 0, 0, true};   // (220, 140), "sparks" pattern 4
  sparks.Sparks[4] = {2001.5, 1000, 0, 0, 40, 85, 2, 1, true};  // (322, 240), "sparks2" pattern 2
  sparks.Sparks[5] = {2300, 800.5, 0, 0, 70, 85, 4, 2, true};   // (620, 440), "sparks3" pattern 0
  sparks.Sparks[6] = {2100, 900, 0, 0, 85, 85, 5, 0, true};     // Fade 5: pattern -1, nothing
  sparks.Sparks[7] = {2050, 950, 0, 0, 85, 85, 1, 0, false};    // dead
  display_->Surface().Fill(kBack);
  sparks.Draw(*display_, *pictures_, 2000, 1000);
  TSurface expected(640, 480);
  expected.Fill(kBack);
  pictures_->Find("Sparks").Draw(expected, 220, 140, 4);
  pictures_->Find("sparks2").Draw(expected, 322, 240, 2);
  pictures_->Find("sparks3").Draw(expected, 620, 440, 0);
  EXPECT_EQ(display_->Surface().Pixels(), expected.Pixels());
  TSurface blank(640, 480);
  blank.Fill(kBack);
  EXPECT_NE(expected.Pixels(), blank.Pixels());
}

}  // namespace
}  // namespace wv
