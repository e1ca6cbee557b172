// The ball set: start and reset, the cruise speeds, the rammers' chase, the speed cap, walls and
// ground, the goal and the fade after it, holding and throwing the orb, which ball's contact
// stands, the glint's wings and the drawing of the balls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "common/random.h"
#include "media/display.h"
#include "media/imagelist.h"
#include "objects/balls.h"
#include "objects/flyer.h"
#include "headless_screen.h"

namespace wv {
namespace {

// Slot indices into TBalls::Balls. The contact cases below expect the flyer's Contact to be the
// Kind of the touching ball: 2 and 3 for the rammers, 1 for the glint, 0 for the orb, and 4 when
// nothing touches.
constexpr int kRammer1 = 0, kRammer2 = 1, kGlint = 2, kOrb = 3;

// A flyer scaled for 35 frames per second, standing at (fx, fy).
TFlyer FlyerAt(double fx, double fy) {
  TFlyer f;
  int32_t score = 0, clock = 120;
  // Ball updates read the frame rate this flyer update sets. A flyer left at rate 0 freezes every
  // ball (see FrameRateZeroMovesNothingButTheBurst). score and clock exist only to be passed in.
  f.Update(35, score, clock, TDXInputStates());
  // Placed after the update, so that update's own movement cannot shift the position the caller
  // asked for.
  f.X = fx;
  f.Y = fy;
  return f;
}

// Balls parked far from the flyer at (2000, 1000), from the walls and from the goal, at rest.
TBalls ParkedBalls() {
  TBalls b;
  // Every spot is far from the flyer at (2000, 1000) and from the goal window around it, and well
  // inside the walls at 16 and 3984 and the ceiling at 1984. No ball touches, scores or bounces
  // unless a case moves it.
  const double spots[4][2] = {{300, 1800}, {3700, 1800}, {600, 400}, {3400, 400}};
  for (int i = 0; i < 4; ++i) {
    b.Balls[i].X = spots[i][0];
    b.Balls[i].Y = spots[i][1];
    // At rest no ball is above its cap. Each case sees only the speeds it sets itself.
    b.Balls[i].SpeedX = 0;
    b.Balls[i].SpeedY = 0;
  }
  return b;
}

// The constructor and Reset both draw every ball's place from the shared generator: X from
// Random(4000), then Y from Random(2000), slot by slot.
TEST(BallsTest, CreateAndResetDrawPositionsInSlotOrder) {
  Rng().Seed(2024);
  TBalls balls;
  // Reseeding to the same value replays the draws the constructor just made, so the expected
  // places come out in the same order.
  Rng().Seed(2024);
  for (int i = 0; i < 4; ++i) {
    const int32_t x = Random(4000);
    const int32_t y = Random(2000);
    EXPECT_EQ(balls.Balls[i].X, x);
    EXPECT_EQ(balls.Balls[i].Y, y);
    EXPECT_EQ(balls.Balls[i].Free, 1);
  }
  // Per slot: the rammers start at rest with caps 30 and 25. The glint starts at (10, 10) with cap
  // 14, the orb at (5, 5) with cap 7.
  const uint8_t kinds[4] = {2, 3, 1, 0};
  const double maxSpeeds[4] = {30, 25, 14, 7};
  const double speeds[4] = {0, 0, 10, 5};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(balls.Balls[i].Kind, kinds[i]);
    EXPECT_EQ(balls.Balls[i].MaxSpeed, maxSpeeds[i]);
    EXPECT_EQ(balls.Balls[i].SpeedX, speeds[i]);
    EXPECT_EQ(balls.Balls[i].SpeedY, speeds[i]);
  }
  EXPECT_EQ(balls.Burst.Active, 0);

  // Reset: fresh places, the orb loose again, effects and counters cleared, velocities kept.
  balls.Balls[kOrb].Free = 0;
  // Every field is set away from its start value, so the checks below can tell which ones Reset
  // clears and which it keeps.
  balls.Balls[kRammer1].SpeedX = -12.5;
  balls.GoalFade = 40;
  balls.GlintFrame = 5;
  balls.GlintTick = 1;
  balls.Burst.Start();
  Rng().Seed(99);
  balls.Reset();
  Rng().Seed(99);
  for (int i = 0; i < 4; ++i) {
    const int32_t x = Random(4000);
    const int32_t y = Random(2000);
    EXPECT_EQ(balls.Balls[i].X, x);
    EXPECT_EQ(balls.Balls[i].Y, y);
    EXPECT_EQ(balls.Balls[i].Free, 1);
  }
  EXPECT_EQ(balls.Balls[kRammer1].SpeedX, -12.5);
  EXPECT_EQ(balls.Balls[kGlint].SpeedX, 10);
  EXPECT_EQ(balls.GoalFade, 0);
  EXPECT_EQ(balls.GlintFrame, 0);
  EXPECT_EQ(balls.GlintTick, 0);
  EXPECT_EQ(balls.Burst.Active, 0);
}

TEST(BallsTest, FrameRateZeroMovesNothingButTheBurst) {
  TFlyer flyer;  // FrameRate 0, as after a reset before a rate was measured
  flyer.Y = 1000;
  TBalls balls = ParkedBalls();
  balls.Balls[kGlint].SpeedX = 10;
  balls.Balls[kOrb].X = flyer.X;  // touching the flyer, but nothing is tested at rate 0
  balls.Balls[kOrb].Y = flyer.Y;
  balls.Burst.Start();
  // The burst is one update old here. The rate-0 update below is what ends it.
  balls.Burst.Update(35);  // one update old
  const TBalls before = balls;
  int32_t score = 0;
  // No sound event, even though the orb lies on the flyer.
  EXPECT_EQ(balls.Update(flyer, score), seNone);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(balls.Balls[i].X, before.Balls[i].X);
    EXPECT_EQ(balls.Balls[i].Y, before.Balls[i].Y);
    EXPECT_EQ(balls.Balls[i].SpeedX, before.Balls[i].SpeedX);
    EXPECT_EQ(balls.Balls[i].Free, before.Balls[i].Free);
  }
  // 4 is the no-contact code. Contact is not set from the orb lying on the flyer.
  EXPECT_EQ(flyer.Contact, 4);
  EXPECT_EQ(balls.GlintTick, 0);
  EXPECT_EQ(balls.Burst.Active, 0);  // updated at rate 0, which ends a burst that had aged
}

// The cap divides a speed by 1.1 once per update while its magnitude exceeds MaxSpeed. The glint's
// (10, 10) has length 14.14 > 14 and becomes 12.86. The orb's (5, 5) has length 7.07 > 7 and
// becomes 6.43. After that both stay below their caps and keep their speed.
TEST(BallsTest, GlintAndOrbSettleAtTheirCruiseSpeeds) {
  TFlyer flyer = FlyerAt(2000, 1000);
  TBalls balls = ParkedBalls();
  balls.Balls[kGlint] = {1000, 1000, 10, 10, 14, 1, 1};
  balls.Balls[kOrb] = {3000, 1000, 5, 5, 7, 1, 0};
  int32_t score = 0;
  balls.Update(flyer, score);
  // The capped speed is also the one used for the move, so X advances by 10/1.1, not by 10.
  EXPECT_NEAR(balls.Balls[kGlint].SpeedX, 9.0909090909, 1e-9);
  EXPECT_NEAR(balls.Balls[kGlint].SpeedY, 9.0909090909, 1e-9);
  EXPECT_NEAR(balls.Balls[kOrb].SpeedX, 4.5454545454, 1e-9);
  EXPECT_NEAR(balls.Balls[kGlint].X, 1000 + 10 / 1.1, 1e-9);
  for (int i = 0; i < 40; ++i) balls.Update(flyer, score);
  EXPECT_NEAR(balls.Balls[kGlint].SpeedX, 10 / 1.1, 1e-9);
  EXPECT_NEAR(balls.Balls[kOrb].SpeedY, 5 / 1.1, 1e-9);
  // Forty-one moves of 5/1.1 each, since the cap applied before the first move. The looser
  // tolerance allows for the summed rounding.
  EXPECT_NEAR(balls.Balls[kOrb].X, 3000 + 41 * 5 / 1.1, 1e-6);
}

// One steering vector: which rammer, its offset from the flyer, its speed before the update, and
// the speed expected after.
struct ChaseCase {
  const char* name;
  int slot;
  double dx, dy;          // flyer minus rammer
  double speedX, speedY;  // the rammer's speed before
  double wantX, wantY;    // after the update
};

class BallsChaseTest : public testing::TestWithParam<ChaseCase> {};

// The new speed is (old × 59 + pull) / 60. The pull's components split a fixed total in the ratio
// dx² : dy². For the first rammer the total is 30. For the second, the vectors imply 37.5: offset
// (-600, -800) gives 13.5 and 24, hence -0.225 and -0.4.
TEST_P(BallsChaseTest, RammerSteersTowardTheFlyer) {
  const ChaseCase& c = GetParam();
  TFlyer flyer = FlyerAt(2000, 1000);
  TBalls balls = ParkedBalls();
  TBallRecord& r = balls.Balls[size_t(c.slot)];
  r.X = flyer.X - c.dx;
  r.Y = flyer.Y - c.dy;
  r.SpeedX = c.speedX;
  r.SpeedY = c.speedY;
  int32_t score = 0;
  balls.Update(flyer, score);
  // The position checks use the new speed as one update's move at rate 35.
  EXPECT_NEAR(r.SpeedX, c.wantX, 1e-12);
  EXPECT_NEAR(r.SpeedY, c.wantY, 1e-12);
  EXPECT_NEAR(r.X, flyer.X - c.dx + c.wantX, 1e-9);
  EXPECT_NEAR(r.Y, flyer.Y - c.dy + c.wantY, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, BallsChaseTest,
    testing::Values(
        // |cx| + |cy| = MaxSpeed in the ratio dx^2 : dy^2: 10.8 and 19.2 of 30, a sixtieth of it.
        ChaseCase{"FirstUpRight", kRammer1, 300, 400, 0, 0, 0.18, 0.32},
        ChaseCase{"FirstUpLeft", kRammer1, -300, 400, 0, 0, -0.18, 0.32},
        ChaseCase{"SecondDownLeft", kRammer2, -600, -800, 0, 0, -0.225, -0.4},
        ChaseCase{"SecondStraightDown", kRammer2, 0, -100, 0, 0, 0, -0.625},
        ChaseCase{"FirstKeepsMomentum", kRammer1, 300, 400, 6, -3, (6 * 59 + 10.8) / 60, (-3 * 59 + 19.2) / 60},
        // Exactly on the flyer there is no direction: the rammer coasts, slowing by 59/60.
        ChaseCase{"FirstOnTheFlyer", kRammer1, 0, 0, 6, -3, 5.9, -2.95},
        ChaseCase{"SecondOnTheFlyer", kRammer2, 0, 0, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<ChaseCase>& i) { return std::string(i.param.name); });

// A speed before one update, and the speed expected after it.
struct CapCase {
  const char* name;
  int slot;
  double speedX, speedY, wantX, wantY;
};

class BallsCapTest : public testing::TestWithParam<CapCase> {};

// GlintFarAbove shows the cap works on the magnitude and divides only once. 30 becomes 27.27,
// still above 14. A speed exactly at the cap, or below it, is kept.
TEST_P(BallsCapTest, DividesByOnePointOneOnceAboveTheCap) {
  const CapCase& c = GetParam();
  TFlyer flyer = FlyerAt(2000, 1000);
  TBalls balls = ParkedBalls();
  balls.Balls[size_t(c.slot)].SpeedX = c.speedX;
  balls.Balls[size_t(c.slot)].SpeedY = c.speedY;
  int32_t score = 0;
  balls.Update(flyer, score);
  EXPECT_NEAR(balls.Balls[size_t(c.slot)].SpeedX, c.wantX, 1e-12);
  EXPECT_NEAR(balls.Balls[size_t(c.slot)].SpeedY, c.wantY, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Speeds, BallsCapTest,
                         testing::Values(CapCase{"GlintFarAbove", kGlint, 30, 0, 30 / 1.1, 0},
                                         CapCase{"GlintAtTheCap", kGlint, 14, 0, 14, 0},
                                         CapCase{"OrbThrown", kOrb, 0, -35, 0, -35 / 1.1},
                                         CapCase{"OrbDiagonal", kOrb, 5, 5, 5 / 1.1, 5 / 1.1},
                                         CapCase{"OrbBelow", kOrb, 4, -4, 4, -4}),
                         [](const testing::TestParamInfo<CapCase>& i) { return std::string(i.param.name); });

// A ball's place and speed before one update, and what is expected after it.
struct WallCase {
  const char* name;
  int slot;
  double x, y, speedX, speedY;
  double wantX, wantY, wantSpeedX, wantSpeedY;
};

class BallsWallTest : public testing::TestWithParam<WallCase> {};

// EXPECT_DOUBLE_EQ is used because a bounce lands exactly on a limit value rather than on a
// computed sum.
TEST_P(BallsWallTest, BouncesOffWallsCeilingAndGround) {
  const WallCase& c = GetParam();
  TFlyer flyer = FlyerAt(2000, 1000);
  TBalls balls = ParkedBalls();
  balls.Balls[size_t(c.slot)].X = c.x;
  balls.Balls[size_t(c.slot)].Y = c.y;
  balls.Balls[size_t(c.slot)].SpeedX = c.speedX;
  balls.Balls[size_t(c.slot)].SpeedY = c.speedY;
  int32_t score = 0;
  balls.Update(flyer, score);
  EXPECT_DOUBLE_EQ(balls.Balls[size_t(c.slot)].X, c.wantX);
  EXPECT_DOUBLE_EQ(balls.Balls[size_t(c.slot)].Y, c.wantY);
  EXPECT_DOUBLE_EQ(balls.Balls[size_t(c.slot)].SpeedX, c.wantSpeedX);
  EXPECT_DOUBLE_EQ(balls.Balls[size_t(c.slot)].SpeedY, c.wantSpeedY);
}

// A ball whose move would cross a side wall, the ceiling or the ground is put at 16, 3984, 1984 or
// 0, and the crossing speed component is negated. GlintAtTheLimitStays shows a resting glint at
// 3985 is left there untouched.
INSTANTIATE_TEST_SUITE_P(
    Walls, BallsWallTest,
    testing::Values(WallCase{"OrbRight", kOrb, 3982, 500, 5, 0, 3984, 500, -5, 0},
                    WallCase{"OrbLeft", kOrb, 18, 500, -5, 0, 16, 500, 5, 0},
                    WallCase{"OrbCeiling", kOrb, 500, 1982, 0, 5, 500, 1984, 0, -5},
                    WallCase{"OrbGround", kOrb, 500, 3, 0, -5, 500, 0, 0, 5},
                    WallCase{"GlintRight", kGlint, 3980, 500, 14, 0, 3984, 500, -14, 0},
                    WallCase{"GlintAtTheLimitStays", kGlint, 3985, 500, 0, 0, 3985, 500, 0, 0},
                    WallCase{"GlintCorner", kGlint, 3980, 1980, 7, 7, 3984, 1984, -7, -7}),
    [](const testing::TestParamInfo<WallCase>& i) { return std::string(i.param.name); });

TEST(BallsTest, RammersFlyThroughTheSideWallsButBounceOffTheGround) {
  TFlyer flyer = FlyerAt(3990, 1000);
  TBalls balls = ParkedBalls();
  balls.Balls[kRammer1] = {4100, 1000, 20, 0, 30, 1, 2};  // beyond the right wall, still flying on
  balls.Balls[kRammer2] = {3000, 2, 0, -20, 25, 1, 3};    // diving into the ground
  int32_t score = 0;
  balls.Update(flyer, score);
  EXPECT_GT(balls.Balls[kRammer1].X, 4100);
  EXPECT_EQ(balls.Balls[kRammer2].Y, 0);
  EXPECT_GT(balls.Balls[kRammer2].SpeedY, 0);
}

// An orb offset from the goal centre, its held flag, the fade already running, and whether a goal
// is expected.
struct GoalCase {
  const char* name;
  double dx, dy;  // orb position minus (2000, 1000)
  uint8_t free;
  uint8_t goalFade;
  bool scores;
};

class BallsGoalTest : public testing::TestWithParam<GoalCase> {};

// The orb's place is rounded half to even. It scores only when the rounded X lies strictly within
// 10 of 2000 and the rounded Y strictly within 100 of 1000. A goal adds 10, returns seCatchGlint
// and starts GoalFade at 2.
TEST_P(BallsGoalTest, GoalWindow) {
  const GoalCase& c = GetParam();
  // The flyer is far from the window, so no touch mixes into the goal check.
  TFlyer flyer = FlyerAt(500, 1500);
  flyer.Carrying = c.free == 0;
  TBalls balls = ParkedBalls();
  balls.Balls[kOrb].X = 2000 + c.dx;
  balls.Balls[kOrb].Y = 1000 + c.dy;
  balls.Balls[kOrb].Free = c.free;
  balls.GoalFade = c.goalFade;
  // Starting from 7 makes the +10 of a goal distinguishable from a reset to 10.
  int32_t score = 7;
  const TSoundEvent e = balls.Update(flyer, score);
  EXPECT_EQ(e, c.scores ? seCatchGlint : seNone);
  EXPECT_EQ(score, c.scores ? 17 : 7);
  if (c.scores) {
    EXPECT_EQ(balls.GoalFade, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Window, BallsGoalTest,
    testing::Values(GoalCase{"Centre", 0, 0, 1, 0, true},
                    GoalCase{"InsideCorner", 9.4, 99.4, 1, 0, true},
                    GoalCase{"OtherInsideCorner", -9.4, -99.4, 1, 0, true},
                    // Rounded half to even: 2009.5 -> 2010 and 1990.5 -> 1990 are 10 away.
                    GoalCase{"RightEdgeRoundsOut", 9.5, 0, 1, 0, false},
                    GoalCase{"LeftEdgeRoundsOut", -9.5, 0, 1, 0, false},
                    GoalCase{"TopEdge", 0, 99.5, 1, 0, false},
                    GoalCase{"BottomEdge", 0, -99.5, 1, 0, false},
                    GoalCase{"HeldOrbDoesNotScore", 0, 0, 0, 0, false},
                    GoalCase{"NoSecondGoalWhileFading", 0, 0, 1, 30, false}),
    [](const testing::TestParamInfo<GoalCase>& i) { return std::string(i.param.name); });

// GoalFade runs from 2 to 85 over the 83 updates after the goal, and the score rises only once.
// The 84th update clears the fade and draws a new place for the orb.
TEST(BallsTest, OrbFadesFor84UpdatesThenReappearsElsewhere) {
  TFlyer flyer = FlyerAt(2000, 100);  // out of every ball's reach for the whole fade
  TBalls balls = ParkedBalls();
  balls.Balls[kOrb].X = 2000;
  balls.Balls[kOrb].Y = 1000;
  // A speed below the orb's cap, so it must reach the re-placed orb exactly unchanged.
  balls.Balls[kOrb].SpeedX = 0.5;
  int32_t score = 0;
  ASSERT_EQ(balls.Update(flyer, score), seCatchGlint);
  ASSERT_EQ(balls.GoalFade, 2);
  for (int n = 1; n <= 83; ++n) {
    EXPECT_EQ(balls.Update(flyer, score), seNone);
    ASSERT_EQ(balls.GoalFade, n + 2);
  }
  EXPECT_EQ(score, 10);
  // The 84th update after the goal places the orb anew, keeping its velocity.
  const uint32_t state = Rng().State();
  // A separate TRandom seeded with the captured state predicts the X and Y this update draws,
  // without disturbing the shared generator.
  balls.Update(flyer, score);
  TRandom replay;
  replay.Seed(state);
  const int32_t x = replay.Random(4000);
  const int32_t y = replay.Random(2000);
  EXPECT_EQ(balls.GoalFade, 0);
  EXPECT_EQ(balls.Balls[kOrb].X, x);
  EXPECT_EQ(balls.Balls[kOrb].Y, y);
  EXPECT_EQ(balls.Balls[kOrb].SpeedX, 0.5);
}

// The orb lies within the contact box, but a running fade blocks both the catch and the contact
// report.
TEST(BallsTest, FadingOrbCannotBeCaught) {
  TFlyer flyer = FlyerAt(1000, 1000);
  TBalls balls = ParkedBalls();
  balls.Balls[kOrb].X = 1005;
  balls.Balls[kOrb].Y = 1005;
  balls.GoalFade = 10;
  int32_t score = 0;
  balls.Update(flyer, score);
  EXPECT_EQ(flyer.Contact, 4);
  EXPECT_EQ(balls.Balls[kOrb].Free, 1);
  EXPECT_EQ(score, 0);
}

// The flyer's velocity and facing at release, the orb's vertical speed while held, the expected
// throw speed, and whether the flyer catches it again at once.
struct ThrowCase {
  const char* name;
  double flyerSpeedX, flyerSpeedY;
  bool facingRight;
  double orbSpeedY;  // before the throw
  double wantX, wantY;
  bool caughtAgain;
};

class BallsThrowTest : public testing::TestWithParam<ThrowCase> {};

// While held, the orb is parked 100 beyond the flyer on each axis and reports no contact. When the
// flyer moves, the throw is its direction scaled to length 35: (-3, 4) gives (-21, 28). After the
// throw update the orb sits at the flyer plus twice that speed.
TEST_P(BallsThrowTest, ReleasedOrbLeavesAlongTheFlight) {
  const ThrowCase& c = GetParam();
  TFlyer flyer = FlyerAt(1000, 1000);
  flyer.SpeedX = c.flyerSpeedX;
  flyer.SpeedY = c.flyerSpeedY;
  flyer.FacingRight = c.facingRight;
  flyer.Carrying = true;
  TBalls balls = ParkedBalls();
  balls.Balls[kOrb].Free = 0;
  balls.Balls[kOrb].SpeedY = c.orbSpeedY;
  int32_t score = 0;
  // The held update caps the orb's vertical speed as well. RestFacingRightFastOrb's 14 shrinks
  // here to 12.73.
  balls.Update(flyer, score);  // held: parked out of reach
  EXPECT_EQ(balls.Balls[kOrb].X, 1100);
  EXPECT_EQ(balls.Balls[kOrb].Y, 1100);
  EXPECT_EQ(flyer.Contact, 4);
  flyer.Carrying = false;  // the flyer let go
  balls.Update(flyer, score);
  const TBallRecord& orb = balls.Balls[kOrb];
  EXPECT_NEAR(orb.SpeedX, c.wantX, 1e-9);
  EXPECT_NEAR(orb.SpeedY, c.wantY, 1e-9);
  EXPECT_NEAR(orb.X, 1000 + 2 * c.wantX, 1e-9);
  EXPECT_NEAR(orb.Y, 1000 + 2 * c.wantY, 1e-9);
  // RestFacingLeftCaughtAgain ends at (986, 1006), within 30 and 20 of the flyer, so it is caught
  // in the same update. RestFacingRightFastOrb's 11.57 upward puts it 23.1 above the flyer,
  // outside the box.
  EXPECT_EQ(orb.Free, c.caughtAgain ? 0 : 1);
  EXPECT_EQ(flyer.Contact, c.caughtAgain ? 0 : 4);
}

INSTANTIATE_TEST_SUITE_P(
    Throws, BallsThrowTest,
    testing::Values(ThrowCase{"MovingRight", 10, 0, true, 2, 35, 0, false},
                    ThrowCase{"MovingDiagonally", -3, 4, false, 0, -21, 28, false},
                    // From a flyer at rest: 7 toward the facing side, vertical speed kept.
                    // A fast orb, capped in the held update and in the throw's update first.
                    ThrowCase{"RestFacingRightFastOrb", 0, 0, true, 14, 7, 14 / 1.1 / 1.1, false},
                    ThrowCase{"RestFacingLeftCaughtAgain", 0, 0, false, 3, -7, 3, true}),
    [](const testing::TestParamInfo<ThrowCase>& i) { return std::string(i.param.name); });

TEST(BallsTest, ThrownOrbIsBackAtCruiseSpeedAfter17Updates) {
  TFlyer flyer = FlyerAt(1000, 1000);
  flyer.SpeedX = 5;
  flyer.SpeedY = 5;
  TBalls balls = ParkedBalls();
  balls.Balls[kOrb].Free = 0;
  int32_t score = 0;
  balls.Update(flyer, score);  // thrown (Carrying is false)
  auto speed = [&] { return std::hypot(balls.Balls[kOrb].SpeedX, balls.Balls[kOrb].SpeedY); };
  EXPECT_NEAR(speed(), 35, 1e-9);
  for (int n = 1; n <= 17; ++n) {
    balls.Update(flyer, score);
    ASSERT_NEAR(speed(), 35 / std::pow(1.1, n), 1e-9) << "update " << n;
    ASSERT_EQ(speed() > 7, n < 17);
  }
  balls.Update(flyer, score);
  EXPECT_NEAR(speed(), 35 / std::pow(1.1, 17), 1e-9);  // below the cap: no further slowing
}

// Which slots sit on the flyer, the flyer's remaining protection and the goal fade, then the
// expected contact code and whether blood and a burst start.
struct ContactCase {
  const char* name;
  std::vector<int> touching;  // slots placed on the flyer
  int32_t invulnerable;
  uint8_t goalFade;
  uint8_t contact;
  bool blood, burst;
};

class BallsContactTest : public testing::TestWithParam<ContactCase> {};

// Slots are handled in order, so the last touching slot's code stands. Each touch still does its
// own work: a rammer draws blood unless Invulnerable exceeds 1, a glint starts the burst and jumps
// away, and a free orb is caught.
TEST_P(BallsContactTest, HighestTouchingSlotStandsAndEveryTouchActs) {
  const ContactCase& c = GetParam();
  TFlyer flyer = FlyerAt(1000, 1000);
  flyer.Invulnerable = c.invulnerable;
  TBalls balls = ParkedBalls();
  balls.GoalFade = c.goalFade;
  // An offset of (-5, 5) lies well inside the contact box.
  for (int s : c.touching) {
    balls.Balls[size_t(s)].X = flyer.X - 5;
    balls.Balls[size_t(s)].Y = flyer.Y + 5;
  }
  int32_t score = 0;
  // Seeded so every case relocates a touched glint through the same draws.
  Rng().Seed(31);
  const double glintX = balls.Balls[kGlint].X;
  balls.Update(flyer, score);
  EXPECT_EQ(flyer.Contact, c.contact);
  EXPECT_EQ(flyer.Blood.Active, c.blood ? 1 : 0);
  EXPECT_EQ(balls.Burst.Active, c.burst ? 1 : 0);
  const bool glintTouched = std::count(c.touching.begin(), c.touching.end(), kGlint) > 0;
  // A caught glint jumps to a random place at once; a caught orb is held.
  EXPECT_EQ(balls.Balls[kGlint].X != glintX, glintTouched);
  const bool orbTouched = std::count(c.touching.begin(), c.touching.end(), kOrb) > 0;
  EXPECT_EQ(balls.Balls[kOrb].Free, orbTouched && c.goalFade == 0 ? 0 : 1);
}

// The cases pair lower and higher slots to show that the higher one wins and that the lower one's
// effects still happen.
INSTANTIATE_TEST_SUITE_P(
    Touches, BallsContactTest,
    testing::Values(ContactCase{"Nothing", {}, 0, 0, 4, false, false},
                    ContactCase{"FirstRammer", {kRammer1}, 0, 0, 2, true, false},
                    ContactCase{"SecondRammer", {kRammer2}, 0, 0, 3, true, false},
                    ContactCase{"BothRammers", {kRammer1, kRammer2}, 0, 0, 3, true, false},
                    // Blood while protection has at most one update left, none before.
                    ContactCase{"RammerProtectedLastUpdate", {kRammer1}, 1, 0, 2, true, false},
                    ContactCase{"RammerProtected", {kRammer1}, 2, 0, 2, false, false},
                    ContactCase{"Glint", {kGlint}, 0, 0, 1, false, true},
                    ContactCase{"RammerAndGlintGlintStands", {kRammer1, kGlint}, 0, 0, 1, true, true},
                    ContactCase{"GlintAndOrbOrbStands", {kGlint, kOrb}, 0, 0, 0, false, true},
                    ContactCase{"AllFourOrbStands", {kRammer1, kRammer2, kGlint, kOrb}, 0, 0, 0, true, true},
                    // A fading orb reports no contact, over the codes of the slots before it.
                    ContactCase{"FadingOrbOverGlint", {kGlint, kOrb}, 0, 20, 4, false, true}),
    [](const testing::TestParamInfo<ContactCase>& i) { return std::string(i.param.name); });

// The box is strict on both axes. A touch needs |flyer − orb| below 30 horizontally and below 20
// vertically, so 30 and 20 themselves miss.
TEST(BallsTest, ContactBoxLimitsAreStrict) {
  struct Case {
    double dx, dy;
    bool touch;
  };
  // The orb is used because touching it has no random effect that could disturb the check.
  for (const Case& c : {Case{29.9, 0, true}, Case{-29.9, 19.9, true}, Case{30, 0, false}, Case{-30, 0, false},
                        Case{0, 20, false}, Case{0, -20, false}, Case{0, -19.99, true}}) {
    SCOPED_TRACE(testing::Message() << "offset " << c.dx << ", " << c.dy);
    TFlyer flyer = FlyerAt(1000, 1000);
    TBalls balls = ParkedBalls();
    balls.Balls[kOrb].X = flyer.X - c.dx;
    balls.Balls[kOrb].Y = flyer.Y - c.dy;
    int32_t score = 0;
    balls.Update(flyer, score);
    EXPECT_EQ(flyer.Contact, c.touch ? 0 : 4);
  }
}

// The rammer lies exactly on the flyer, so it coasts at zero speed. The blood direction then comes
// from the flyer's velocity alone.
TEST(BallsTest, RammerBloodFollowsTheRelativeVelocity) {
  TFlyer flyer = FlyerAt(1000, 1000);
  flyer.SpeedX = 3;
  flyer.SpeedY = -2;
  TBalls balls = ParkedBalls();
  balls.Balls[kRammer2] = {flyer.X, flyer.Y, 0, 0, 25, 1, 3};  // exactly on the flyer: coasts
  int32_t score = 0;
  // Seeded so the particle jitter is the same on every run.
  Rng().Seed(1);
  balls.Update(flyer, score);
  // Direction (0 - 3, -2 - 0) = (-3, -2) in screen orientation, jitter within 4.
  for (const TParticle& p : flyer.Blood.Particles) {
    EXPECT_LE(std::abs(p.SpeedX + 3), 4);
    EXPECT_LE(std::abs(p.SpeedY + 2), 4);
  }
}

struct WingCase {
  int32_t rate;
  int updatesPerPattern;
};

class BallsWingTest : public testing::TestWithParam<WingCase> {};

// The glint frame advances once every k updates, where k depends on the flyer's frame rate, and
// wraps after frame 7. Nine k-long steps carry it past the wrap back to 0.
TEST_P(BallsWingTest, GlintPatternStepsAndWraps) {
  const WingCase& c = GetParam();
  TFlyer flyer = FlyerAt(1000, 1000);
  int32_t score = 0, clock = 120;
  // A further flyer update at the case's rate replaces the 35 that FlyerAt passed.
  flyer.Update(c.rate, score, clock, TDXInputStates());
  TBalls balls = ParkedBalls();
  const int n = c.updatesPerPattern * 9;
  for (int i = 1; i <= n; ++i) {
    balls.Update(flyer, score);
    // The expected frame is the count of completed steps modulo 8. For k = 3: update 3 shows frame
    // 1, update 24 shows frame 0 again.
    ASSERT_EQ(balls.GlintFrame, (i / c.updatesPerPattern) % 8) << "update " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, BallsWingTest,
                         testing::Values(WingCase{35, 3}, WingCase{60, 5}, WingCase{52, 3}, WingCase{17, 1},
                                         WingCase{1, 1},
                                         // k = 286 cannot be passed by a byte: every 255 updates.
                                         WingCase{5000, 255}));

// Drawing with the real pictures on a headless screen.
class BallsDrawTest : public HeadlessScreen<> {
 protected:
  // A grey background, so that every pixel a picture writes can be seen.
  static constexpr uint16_t kBack = Rgb565(60, 60, 60);
};

// The whole screen drawn by TBalls::Draw must equal one composed by drawing the same pictures
// directly. A faded orb is blended at alpha 255 − 3 × GoalFade: 249 at 2, 135 at 40 and 0 at 85. A
// held orb is not drawn at all.
TEST_F(BallsDrawTest, BallsAtTheirScreenPlaces) {
  struct Case {
    const char* name;
    uint8_t goalFade, orbFree, glintFrame;
    bool burst;
  };
  for (const Case& c : {Case{"Plain", 0, 1, 0, false}, Case{"FadeJustAfterGoal", 2, 1, 3, false},
                        Case{"FadeHalfway", 40, 1, 7, false}, Case{"FadeLastStep", 85, 1, 1, false},
                        Case{"HeldOrbHidden", 0, 0, 2, false}, Case{"WithBurst", 0, 1, 0, true}}) {
    SCOPED_TRACE(c.name);
    // Seeded so every case starts drawing from the same generator state.
    Rng().Seed(4);
    TBalls balls = ParkedBalls();
    // Camera at (2000, 1000); half coordinates round to even.
    balls.Balls[kRammer1].X = 1900.5;  // -> 1900: column 220
    balls.Balls[kRammer1].Y = 1050.5;  // -> 1050: row 190
    balls.Balls[kRammer2].X = 2101.5;  // -> 2102: column 422
    balls.Balls[kRammer2].Y = 900;     // row 340
    balls.Balls[kGlint].X = 1700;      // column 20
    balls.Balls[kGlint].Y = 1200;      // row 40
    balls.Balls[kOrb].X = 2000;        // column 320
    balls.Balls[kOrb].Y = 1000.4;      // row 240
    balls.Balls[kOrb].Free = c.orbFree;
    balls.GoalFade = c.goalFade;
    balls.GlintFrame = c.glintFrame;
    if (c.burst) balls.Burst.Start();

    // A ball's column is X − 2000 + 320 and its row is 240 − (Y − 1000), so a higher Y appears
    // higher on the screen. The first rammer at 1050 lands on row 190.
    TSurface expected(640, 480);
    expected.Fill(kBack);
    display_->Surface().Fill(kBack);
    if (c.burst) {
      // The burst is drawn from a copy, so balls.Burst reaches balls.Draw untouched. It goes into
      // the expected surface first so the balls lie over it.
      TGlintBurst copy = balls.Burst;
      copy.Draw(*display_, 320, 240);
      expected = display_->Surface();
      display_->Surface().Fill(kBack);
    }
    TPictureCollectionItem& ballPic = pictures_->Find("Balls");
    ballPic.Draw(expected, 220, 190, 0);
    ballPic.Draw(expected, 422, 340, 0);
    pictures_->Find("glint").Draw(expected, 20, 40, c.glintFrame);
    if (c.orbFree == 1) {
      if (c.goalFade == 0)
        ballPic.Draw(expected, 320, 240, 1);
      else
        ballPic.DrawAlpha(expected, TRect{320, 240, 335, 255}, 1, 255 - 3 * c.goalFade);
    }
    // The camera is passed as (2000, 1000), the point that maps to the screen's centre (320, 240).
    balls.Draw(*display_, *pictures_, 2000, 1000);
    EXPECT_EQ(display_->Surface().Pixels(), expected.Pixels());
  }
}

// Counts the pixels in the orb's 15 × 15 screen square that differ from the background after
// drawing.
TEST_F(BallsDrawTest, OrbAlphaFollowsTheFade) {
  // The orb alone on the screen: fully drawn without a goal, fainter step by step, gone at 85.
  auto orbPixels = [&](uint8_t goalFade) {
    TBalls balls = ParkedBalls();
    // Moves the other three balls far outside the 640 × 480 screen, so only the orb can change the
    // counted square.
    for (int i = 0; i < 3; ++i) balls.Balls[size_t(i)].X = -5000;  // off the screen
    balls.Balls[kOrb].X = 2000;
    balls.Balls[kOrb].Y = 1000;
    balls.GoalFade = goalFade;
    display_->Surface().Fill(kBack);
    balls.Draw(*display_, *pictures_, 2000, 1000);
    int changed = 0;
    // The same square the TRect in BallsAtTheirScreenPlaces blends into: columns 320 to 334, rows
    // 240 to 254.
    for (int y = 240; y < 255; ++y)
      for (int x = 320; x < 335; ++x) changed += display_->Surface().Pixel(x, y) != kBack;
    return changed;
  };
  const int full = orbPixels(0);
  // Above 50 changed pixels, so the equality and zero checks below compare a real picture rather
  // than a mostly transparent one.
  EXPECT_GT(full, 50);
  EXPECT_EQ(orbPixels(2), full);  // alpha 249 still changes every visible pixel
  EXPECT_EQ(orbPixels(85), 0);    // alpha 0
}

}  // namespace
}  // namespace wv
