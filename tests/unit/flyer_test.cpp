// Flyer: scaling to the frame rate, the speed sequence, the diagonal cap, the field bounds, the
// contact events with their effects on score and clock, hit protection and the drawing (blinking,
// tilt and the mirror images near the field's edges).
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "media/display.h"
#include "media/imagelist.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "headless_screen.h"

namespace wv {
namespace {

// Builds the held input states from a list; called with no arguments, nothing is held.
TDXInputStates Keys(std::initializer_list<TDXInputState> held = {}) {
  TDXInputStates s;
  for (TDXInputState k : held) s.Include(k);
  return s;
}

// A flyer that has seen one update at 35 frames per second, at rest.
TFlyer PrimedFlyer() {
  TFlyer f;
  int32_t score = 0, clock = 120;
  // The first update records the rate and sets the scaled friction, acceleration and top speed.
  // Tests that then set speeds or positions by hand start from the 35 fps values, not from those
  // of a fresh flyer.
  f.Update(35, score, clock, Keys());
  return f;
}

// Values expected after a single update at rate. The fresh flyer starts at X 2000 at rest, so X
// must move by exactly the new SpeedX within that update.
struct ScaleCase {
  int32_t rate;
  double friction, acceleration, maxSpeed;
  int32_t animDelay, frameRate;
  double speedAfterRight;  // SpeedX after one update from rest with Right held
};

class FlyerScaleTest : public testing::TestWithParam<ScaleCase> {};

TEST_P(FlyerScaleTest, ScaledValuesForTheRate) {
  const ScaleCase& c = GetParam();
  TFlyer f;
  int32_t score = 0, clock = 120;
  f.Update(c.rate, score, clock, Keys({isRight}));
  EXPECT_NEAR(f.Friction, c.friction, 1e-12);
  EXPECT_NEAR(f.Acceleration, c.acceleration, 1e-12);
  EXPECT_NEAR(f.MaxSpeed, c.maxSpeed, 1e-9);
  EXPECT_EQ(f.AnimDelay, c.animDelay);
  EXPECT_EQ(f.FrameRate, c.frameRate);
  EXPECT_NEAR(f.SpeedX, c.speedAfterRight, 1e-12);
  EXPECT_NEAR(f.X, 2000.0 + c.speedAfterRight, 1e-9);
}

// Friction, acceleration and top speed scale as base * 35 / rate from 0.25, 0.8 and 17. At 60 fps
// the acceleration is 0.8 * 35 / 60, about 0.467. The expected delays match rate * 3 / 35
// truncated: 35 gives 3, 60 gives 5.14 and so 5, and 1 gives 0. For the largest rate, rate * 3
// exceeds int32, yet the exact 184070026 is expected. From rest the first speed equals the
// acceleration, since friction does not push a resting flyer below zero.
INSTANTIATE_TEST_SUITE_P(
    Rates, FlyerScaleTest,
    testing::Values(ScaleCase{35, 0.25, 0.8, 17.0, 3, 35, 0.8},
                    ScaleCase{60, 0.25 * 35 / 60, 0.8 * 35 / 60, 17.0 * 35 / 60, 5, 60, 0.8 * 35 / 60},
                    ScaleCase{1, 8.75, 28.0, 595.0, 0, 1, 28.0},
                    // No rate measured yet: no friction, no acceleration, top speed 10.
                    ScaleCase{0, 0.0, 0.0, 10.0, 10, 0, 0.0},
                    ScaleCase{-4, 0.0, 0.0, 10.0, 10, 0, 0.0},
                    // The largest rate must not overflow the animation delay.
                    ScaleCase{std::numeric_limits<int32_t>::max(), 0.25 * 35 / 2147483647.0,
                              0.8 * 35 / 2147483647.0, 17.0 * 35 / 2147483647.0, 184070026,
                              std::numeric_limits<int32_t>::max(), 0.8 * 35 / 2147483647.0}));

TEST(FlyerTest, SpeedSequenceHoldingRightThenReleasing) {
  TFlyer f;
  int32_t score = 0, clock = 120;
  for (int n = 1; n <= 40; ++n) {
    f.Update(35, score, clock, Keys({isRight}));
    // Right adds 0.8 and friction takes 0.25, a net 0.55 per update after the first. Update 30
    // reaches 16.75; update 31 would give 0.8 + 0.55 * 30 = 17.3, so the speed stays at 17 from
    // there on.
    const double expected = std::min(0.8 + 0.55 * (n - 1), 17.0);
    ASSERT_NEAR(f.SpeedX, expected, 1e-9) << "update " << n;
    ASSERT_EQ(f.SpeedY, 0.0);
  }
  // Released: 0.25 lost per update, 68 updates from 17 to a standstill, never past it.
  for (int n = 1; n <= 70; ++n) {
    f.Update(35, score, clock, Keys());
    ASSERT_NEAR(f.SpeedX, std::max(17.0 - 0.25 * n, 0.0), 1e-9) << "update " << n;
  }
  EXPECT_EQ(f.SpeedX, 0.0);
  // Slowing to a stop keeps the last facing direction.
  EXPECT_TRUE(f.FacingRight);
}

TEST(FlyerTest, DiagonalIsCappedBelowTheTopSpeed) {
  TFlyer f = PrimedFlyer();
  int32_t score = 0, clock = 120;
  // 11.95 - 0.25 friction + 0.8 acceleration = 12.5 on both axes after the clamps.
  f.SpeedX = 11.95;
  f.SpeedY = 11.95;
  f.X = 500;
  f.Y = 100;
  f.Update(35, score, clock, Keys({isUp, isRight}));
  // Each axis ends at 11.56, below the 12.5 it would reach unchecked, although neither axis alone
  // is near 17.
  EXPECT_NEAR(f.SpeedX, 11.56, 1e-9);
  EXPECT_NEAR(f.SpeedY, 11.56, 1e-9);
  // Holding on settles both at the same slower diagonal, well below 17 straight.
  for (int i = 0; i < 30; ++i) f.Update(35, score, clock, Keys({isUp, isRight}));
  // Steady diagonal flight keeps the combined speed under the straight top speed, with both axes
  // equal.
  EXPECT_LT(f.SpeedX * f.SpeedX + f.SpeedY * f.SpeedY, 17.0 * 17.0);
  EXPECT_NEAR(f.SpeedX, f.SpeedY, 1e-9);
}

// Position and speed before one update with nothing held, and what they must be after friction,
// movement and the edge check.
struct BoundsCase {
  const char* name;
  double x, y, speedX, speedY;
  double wantX, wantY, wantSpeedX, wantSpeedY;
};

class FlyerBoundsTest : public testing::TestWithParam<BoundsCase> {};

TEST_P(FlyerBoundsTest, StopsAtTheFieldEdge) {
  const BoundsCase& c = GetParam();
  TFlyer f = PrimedFlyer();
  int32_t score = 0, clock = 120;
  f.X = c.x;
  f.Y = c.y;
  f.SpeedX = c.speedX;
  f.SpeedY = c.speedY;
  f.Update(35, score, clock, Keys());
  EXPECT_DOUBLE_EQ(f.X, c.wantX);
  EXPECT_DOUBLE_EQ(f.Y, c.wantY);
  EXPECT_DOUBLE_EQ(f.SpeedX, c.wantSpeedX);
  EXPECT_DOUBLE_EQ(f.SpeedY, c.wantSpeedY);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, FlyerBoundsTest,
    testing::Values(BoundsCase{"Right", 3960, 500, 10.35, 0, 3969, 500, 0, 0},
                    BoundsCase{"ExactlyAtRightLimit", 3960, 500, 10.25, 0, 3970, 500, 10, 0},
                    BoundsCase{"Left", 35, 500, -10.25, 0, 31, 500, 0, 0},
                    BoundsCase{"Top", 500, 1975, 0, 10.25, 500, 1979, 0, 0},
                    BoundsCase{"Ground", 500, 5, 0, -10.25, 500, 0, 0, 0},
                    BoundsCase{"Corner", 3965, 1975, 8.25, 8.25, 3969, 1979, 0, 0}),
    [](const testing::TestParamInfo<BoundsCase>& i) { return std::string(i.param.name); });

// Contact code and state before one update, the sound event it must return and the state after.
// The cases use 0 for the orb, 1 for a glint, 2 and 3 for rammers and 4 for nothing.
struct EventCase {
  const char* name;
  uint8_t contact;
  bool carrying, button1;
  int32_t invulnerable, clock, score;
  TSoundEvent code;
  bool carryingAfter;
  int32_t clockAfter, scoreAfter, invulnerableAfter;
};

class FlyerEventTest : public testing::TestWithParam<EventCase> {};

TEST_P(FlyerEventTest, ContactBecomesAnEvent) {
  const EventCase& c = GetParam();
  TFlyer f = PrimedFlyer();
  f.Contact = c.contact;
  f.Carrying = c.carrying;
  f.Invulnerable = c.invulnerable;
  f.Frame = 4;
  int32_t clock = c.clock, score = c.score;
  const TSoundEvent code = f.Update(35, score, clock, c.button1 ? Keys({isButton1}) : Keys());
  EXPECT_EQ(code, c.code);
  EXPECT_EQ(f.Carrying, c.carryingAfter);
  EXPECT_EQ(clock, c.clockAfter);
  EXPECT_EQ(score, c.scoreAfter);
  EXPECT_EQ(f.Invulnerable, c.invulnerableAfter);
  // Every update sets Contact back to 4, the no-contact value, so a touch is handled in one update
  // only.
  EXPECT_EQ(f.Contact, 4);
  if (c.contact == 0 && !c.carrying) {
    EXPECT_EQ(f.Frame, 0);  // a catch restarts the animation
  }
}

// A rammer hit takes 5 from clock and score, floored at 0, sets protection to 200 and keeps a
// carried orb. While protected, the rammer is ignored and protection drops by 1; at 1 it reaches 0
// first, and the hit lands in that same update. A glint adds 10 to the clock and 20 to the score,
// stopping at the int32 maximum. If a throw happens in the same update, the throw is the event
// returned while the glint still pays. A catch with the button held throws at once.
INSTANTIATE_TEST_SUITE_P(
    Rules, FlyerEventTest,
    testing::Values(
        EventCase{"Nothing", 4, false, false, 0, 120, 50, seNone, false, 120, 50, 0},
        EventCase{"CatchOrb", 0, false, false, 0, 120, 50, seCatchOrb, true, 120, 50, 0},
        EventCase{"OrbWhileCarryingIsNothing", 0, true, false, 0, 120, 50, seNone, true, 120, 50, 0},
        EventCase{"CatchAndThrowAtOnce", 0, false, true, 0, 120, 50, seThrowOrb, false, 120, 50, 0},
        EventCase{"Throw", 4, true, true, 0, 120, 50, seThrowOrb, false, 120, 50, 0},
        EventCase{"ButtonWithoutOrb", 4, false, true, 0, 120, 50, seNone, false, 120, 50, 0},
        EventCase{"FirstRammer", 2, false, false, 0, 120, 50, seHitRammer, false, 115, 45, 200},
        EventCase{"SecondRammer", 3, true, false, 0, 120, 50, seHitRammer, true, 115, 45, 200},
        EventCase{"HitClampsClockAndScore", 2, false, false, 0, 3, 5, seHitRammer, false, 0, 0, 200},
        EventCase{"HitJustAboveFive", 3, false, false, 0, 6, 6, seHitRammer, false, 1, 1, 200},
        EventCase{"ProtectedNoHit", 2, false, false, 50, 120, 50, seNone, false, 120, 50, 49},
        EventCase{"ProtectionEndsThisUpdate", 2, false, false, 1, 120, 50, seHitRammer, false, 115, 45, 200},
        EventCase{"Glint", 1, false, false, 0, 120, 50, seCatchGlint, false, 130, 70, 0},
        EventCase{"GlintWhileThrowingThrowWins", 1, true, true, 0, 120, 50, seThrowOrb, false, 130, 70, 0},
        EventCase{"GlintClockSaturates", 1, false, false, 0, std::numeric_limits<int32_t>::max() - 3,
                  std::numeric_limits<int32_t>::max(), seCatchGlint, false,
                  std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(), 0}),
    [](const testing::TestParamInfo<EventCase>& i) { return std::string(i.param.name); });

TEST(FlyerTest, RammerContactsCountOncePer200Updates) {
  TFlyer f = PrimedFlyer();
  int32_t score = 1000, clock = 1000;
  std::vector<int> hits;
  for (int n = 1; n <= 450; ++n) {
    f.Contact = 2;  // a rammer touching in every update
    if (f.Update(35, score, clock, Keys()) == seHitRammer) hits.push_back(n);
  }
  // Protection of 200 counts down one per update, so hits land at 1, 201 and 401; three hits of 5
  // take 1000 to 985.
  EXPECT_EQ(hits, (std::vector<int>{1, 201, 401}));
  EXPECT_EQ(clock, 985);
  EXPECT_EQ(score, 985);
}

TEST(FlyerTest, SameRateDoesNotRescaleANewBroom) {
  TFlyer f = PrimedFlyer();
  int32_t score = 0, clock = 120;
  f.Broom = kBrooms[1];
  // A new broom changes nothing while the rate stays 35; the scaled values are recomputed only
  // when the rate differs from the last one.
  f.Update(35, score, clock, Keys());
  EXPECT_DOUBLE_EQ(f.MaxSpeed, 17.0);
  EXPECT_DOUBLE_EQ(f.Acceleration, 0.8);
  // A new rate takes the new broom.
  f.Update(70, score, clock, Keys());
  // At 70 fps the factor is 35 / 70 = 0.5, so these are half the new broom's 35 fps values. Broom
  // 0 at that rate later gives 17 * 0.5 = 8.5 and 0.8 * 0.5 = 0.4.
  EXPECT_DOUBLE_EQ(f.MaxSpeed, 9.0);
  EXPECT_DOUBLE_EQ(f.Acceleration, 0.3);
  EXPECT_DOUBLE_EQ(f.Friction, 0.075);
  // Reset brings broom 0 back and forgets the rate, so the same rate scales again.
  f.Reset();
  EXPECT_EQ(f.FrameRate, 0);
  EXPECT_EQ(f.Broom.Index, 0);
  EXPECT_DOUBLE_EQ(f.MaxSpeed, 9.0);  // untouched until the next update
  f.Update(70, score, clock, Keys());
  EXPECT_DOUBLE_EQ(f.MaxSpeed, 8.5);
  EXPECT_DOUBLE_EQ(f.Acceleration, 0.4);
}

// updatesPerStep is how many updates each animation frame lasts, one more than the scaled delay: 3
// + 1 at 35 fps, 5 + 1 at 60 and 10 + 1 at rate 0.
struct AnimCase {
  int32_t rate;
  int updatesPerStep;
};

class FlyerAnimTest : public testing::TestWithParam<AnimCase> {};

TEST_P(FlyerAnimTest, PatternStepsAndWraps) {
  const AnimCase& c = GetParam();
  TFlyer f;
  int32_t score = 0, clock = 120;
  std::vector<uint8_t> frames;
  const int n = c.updatesPerStep * 7;
  for (int i = 1; i <= n; ++i) {
    f.Update(c.rate, score, clock, Keys());
    frames.push_back(f.Frame);
  }
  for (int i = 1; i <= n; ++i) {
    // Six frames cycle. At 35 fps, updates 1 to 3 show frame 0, updates 4 to 7 show frame 1, and
    // update 24 wraps back to 0.
    ASSERT_EQ(frames[size_t(i - 1)], (i / c.updatesPerStep) % 6) << "update " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FlyerAnimTest,
                         testing::Values(AnimCase{35, 4}, AnimCase{60, 6}, AnimCase{1, 1},
                                         AnimCase{0, 11},
                                         // The byte counter cannot pass 255: every 255 updates.
                                         AnimCase{5000, 255}));

// Drawing needs a display and the real pictures.
class FlyerDrawTest : public HeadlessScreen<> {
 protected:
  static constexpr uint16_t kBack = Rgb565(0, 0, 96);
  // The flyer drawn onto a cleared screen.
  std::vector<uint16_t> Drawn(TFlyer& f) {
    // Clearing first makes each result show only this draw.
    display_->Surface().Fill(kBack);
    f.Draw(*display_, *pictures_);
    return display_->Surface().Pixels();
  }
  static TSurface Blank() {
    TSurface s(640, 480);
    s.Fill(kBack);
    return s;
  }
};

TEST_F(FlyerDrawTest, BlinksWhileProtected) {
  TFlyer f = PrimedFlyer();
  f.Y = 1000;  // mid-field: no mirror images
  const std::vector<uint16_t> blank = Blank().Pixels();
  f.Invulnerable = 0;
  const std::vector<uint16_t> shown = Drawn(f);
  ASSERT_NE(shown, blank);
  // After a hit: drawn at 200, hidden at 199..196, drawn at 195..190, hidden at 189..186 ...
  for (int32_t inv : {200, 199, 198, 197, 196, 195, 192, 190, 189, 186, 185, 16, 9, 6, 5, 1, 0}) {
    f.Invulnerable = inv;
    // The flyer is shown when the last digit is at most 5: 200, 195 and 5 are drawn, while 196,
    // 189 and 16 are hidden.
    const bool visible = inv % 10 <= 5;
    EXPECT_EQ(Drawn(f), visible ? shown : blank) << "Invulnerable " << inv;
  }
}

TEST_F(FlyerDrawTest, DrawBeforeTheFirstUpdateIsLevel) {
  TFlyer fresh;  // MaxSpeed 0: no tilt can be computed
  fresh.SpeedY = 3;
  const std::vector<uint16_t> before = Drawn(fresh);
  TFlyer level = PrimedFlyer();
  // Before the first update a vertical speed gives no tilt, yet the flyer is still drawn, level,
  // like a primed flyer at rest.
  EXPECT_EQ(before, Drawn(level));
  EXPECT_NE(before, Blank().Pixels());
}

struct Expected {
  const char* picture;
  int x, y, angle, alpha;  // alpha 255: DrawRotate, else DrawRotateAlpha
};

struct MirrorCase {
  const char* name;
  double x, y, speedY;
  bool facingRight, carrying;
  int32_t invulnerable;
  std::vector<Expected> draws;
};

class FlyerMirrorTest : public FlyerDrawTest, public testing::WithParamInterface<MirrorCase> {};

// Paints the expected screen with the same pictures and rotation calls, then compares the two
// pixel by pixel.
TEST_P(FlyerMirrorTest, DrawsFlyerAndMirrorImages) {
  const MirrorCase& c = GetParam();
  TFlyer f = PrimedFlyer();
  f.X = c.x;
  f.Y = c.y;
  f.SpeedY = c.speedY;
  f.FacingRight = c.facingRight;
  f.Carrying = c.carrying;
  f.Invulnerable = c.invulnerable;
  // Matches the 2 passed to the expected draws below.
  f.Frame = 2;
  TSurface expected = Blank();
  for (const Expected& e : c.draws) {
    TPictureCollectionItem& p = pictures_->Find(e.picture);
    if (e.alpha == 255)
      p.DrawRotate(expected, e.x, e.y, 60, 40, 2, 0.5, 0.5, e.angle);
    else
      p.DrawRotateAlpha(expected, e.x, e.y, 60, 40, 2, 0.5, 0.5, e.angle, e.alpha);
  }
  EXPECT_EQ(Drawn(f), expected.Pixels());
}

INSTANTIATE_TEST_SUITE_P(
    Positions, FlyerMirrorTest,
    testing::Values(
        MirrorCase{"MidField", 2000, 1000, 0, true, false, 0, {{"FlyerRechtsNormal", 320, 240, 0, 255}}},
        MirrorCase{"FacingLeftCarrying", 2000, 1000, 0, false, true, 0, {{"FlyerLinksCarry", 320, 240, 0, 255}}},
        MirrorCase{"RightEdge", 3900, 1000, 0, true, false, 0,
                   {{"FlyerRechtsNormal", 320, 240, 0, 255}, {"FlyerLinksNormal", 440, 240, 0, 60}}},
        MirrorCase{"RightEdgeFar", 3700, 1000, 0, true, false, 0,
                   {{"FlyerRechtsNormal", 320, 240, 0, 255}, {"FlyerLinksNormal", 640, 240, 0, 60}}},
        MirrorCase{"NotYetRightEdge", 3660, 1000, 0, true, false, 0, {{"FlyerRechtsNormal", 320, 240, 0, 255}}},
        MirrorCase{"LeftEdge", 100, 1000, 0, false, false, 0,
                   {{"FlyerLinksNormal", 320, 240, 0, 255}, {"FlyerRechtsNormal", 200, 240, 0, 60}}},
        MirrorCase{"TopCarrying", 2000, 1900, 0, true, true, 0,
                   {{"FlyerRechtsCarry", 320, 240, 0, 255}, {"FlyerLinksCarry", 320, 110, 128, 60}}},
        MirrorCase{"CornerFacingLeft", 3900, 1950, 0, false, false, 0,
                   {{"FlyerLinksNormal", 320, 240, 0, 255},
                    {"FlyerRechtsNormal", 440, 240, 0, 60},
                    {"FlyerRechtsNormal", 320, 160, 128, 60}}},
        // Climbing straight at top speed tilts by a quarter turn (63 steps).
        MirrorCase{"ClimbingAtTopSpeed", 2000, 1900, 17.0, true, false, 0,
                   {{"FlyerRechtsNormal", 320, 240, -63, 255}, {"FlyerLinksNormal", 320, 110, 128 + 63, 60}}},
        MirrorCase{"ClimbingFacingLeft", 2000, 1900, 17.0, false, false, 0,
                   {{"FlyerLinksNormal", 320, 240, 63, 255}, {"FlyerRechtsNormal", 320, 110, 128 - 63, 60}}},
        // Mirror images show even while the flyer itself blinks out.
        MirrorCase{"HiddenFlyerKeepsMirror", 3900, 1000, 0, true, false, 198,
                   {{"FlyerLinksNormal", 440, 240, 0, 60}}}),
    [](const testing::TestParamInfo<MirrorCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace wv
