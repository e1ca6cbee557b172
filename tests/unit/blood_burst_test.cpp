// The two particle effects, the blood splash and the glint burst: how they start, the order of
// their random draws, their lifetimes at several frame rates, drag and gravity, frame rate 0, and
// the pixels they put (colours, crosses, clipping at the screen's edge).
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "common/numeric.h"
#include "common/random.h"
#include "media/display.h"
#include "media/surface.h"
#include "objects/blood.h"
#include "objects/glintburst.h"

namespace wv {
namespace {

// Spawn limits each part of the direction to 10 either way and keeps it as the base speed: (25,
// -3) gives (10, -3), (5, 40) gives (5, 10), and -1e300 gives -10. Each particle then gets that
// base plus its own jitter.
TEST(BloodTest, SpawnLimitsTheDirectionAndJitters) {
  struct Case {
    // dirX and dirY go to Spawn; baseX and baseY are the speeds expected after the limit, before
    // jitter.
    double dirX, dirY, baseX, baseY;
  };
  for (const Case& c : {Case{25, -3, 10, -3}, Case{-25, 3, -10, 3}, Case{5, 40, 5, 10},
                        Case{0, -1e300, 0, -10}}) {
    SCOPED_TRACE(testing::Message() << "Spawn(" << c.dirX << ", " << c.dirY << ")");
    // Seeding the shared generator before Spawn and again before the replay makes the replay see
    // the same numbers Spawn drew.
    Rng().Seed(77);
    TBlood blood;
    blood.Spawn(c.dirX, c.dirY);
    EXPECT_EQ(blood.Active, 1);
    // Replay the draws: for each particle in order, x jitter, y jitter, then the size.
    Rng().Seed(77);
    for (const TParticle& p : blood.Particles) {
      const double r1 = RandomReal();
      const double r2 = RandomReal();
      // A draw of 1 from Random(2) makes a small particle, anything else a big one.
      const uint8_t big = Random(2) == 1 ? 0 : 1;
      EXPECT_DOUBLE_EQ(p.SpeedX, c.baseX + (0.5 - r1) * 8);
      EXPECT_DOUBLE_EQ(p.SpeedY, c.baseY + (0.5 - r2) * 8);
      // The jitter is (0.5 - r) * 8, so it stays within 4 of the base.
      EXPECT_LE(std::abs(p.SpeedX - c.baseX), 4.0);
      EXPECT_LE(std::abs(p.SpeedY - c.baseY), 4.0);
      EXPECT_EQ(p.Big, big);
      EXPECT_EQ(p.Age, 0);
      EXPECT_EQ(p.Alive, 1);
      EXPECT_EQ(p.X, 0.0);
      EXPECT_EQ(p.Y, 0.0);
    }
  }
}

// With no direction given, the burst draws each speed around zero with a spread of 15, so each
// part stays within 7.5. It draws in the same order as Spawn: x, y, then size.
TEST(GlintBurstTest, StartSpreadsInAllDirections) {
  Rng().Seed(5);
  TGlintBurst burst;
  burst.Start();
  EXPECT_EQ(burst.Active, 1);
  Rng().Seed(5);
  int big = 0;
  for (const TParticle& p : burst.Particles) {
    const double r1 = RandomReal();
    const double r2 = RandomReal();
    const uint8_t b = Random(2) == 1 ? 0 : 1;
    EXPECT_DOUBLE_EQ(p.SpeedX, (0.5 - r1) * 15);
    EXPECT_DOUBLE_EQ(p.SpeedY, (0.5 - r2) * 15);
    EXPECT_LE(std::abs(p.SpeedX), 7.5);
    EXPECT_EQ(p.Big, b);
    EXPECT_EQ(p.Alive, 1);
    big += p.Big;
  }
  // For this seed the burst holds both big and small particles.
  EXPECT_GT(big, 0);
  EXPECT_LT(big, 60);
}

// Both effects behind one face, so a table can cover them together.
struct Effect {
  // name is used only in test names and traces.
  const char* name;
  // count is the number of particles; AnyEffect also tells the two effects apart by it.
  int count;
  // gravity is added to SpeedY on each update; drag is taken off SpeedX's size on each update.
  double gravity, drag;
  // vanishOneIn is the bound passed to the per-particle Random draw that can switch a particle
  // off.
  int vanishOneIn;
};
const Effect kBloodFx{"Blood", 30, 0.3, 0.1, 50};
const Effect kBurstFx{"Burst", 60, 0.2, 0.05, 60};

struct AnyEffect {
  explicit AnyEffect(const Effect& e) : fx(e) {}
  const Effect& fx;
  TBlood blood;
  TGlintBurst burst;
  // The counts differ (30 against 60), so the count alone picks the effect.
  bool IsBlood() const { return fx.count == 30; }
  // Blood needs a direction; (3, -2) lies inside the limit, so it is kept as is.
  void Start() { IsBlood() ? blood.Spawn(3, -2) : burst.Start(); }
  void Update(int32_t rate) { IsBlood() ? blood.Update(rate) : burst.Update(rate); }
  // Returns a reference so tests can switch the effect on or off directly.
  uint8_t& Active() { return IsBlood() ? blood.Active : burst.Active; }
  TParticle* Particles() { return IsBlood() ? blood.Particles.data() : burst.Particles.data(); }
  void Draw(TDXDraw& d, int32_t x, int32_t y) { IsBlood() ? blood.Draw(d, x, y) : burst.Draw(d, x, y); }
};

struct LifeCase {
  const Effect* fx;
  int32_t rate;
  // The counts follow floor(60 * rate / 35) for blood and floor(50 * rate / 35) for the burst: 144
  // gives 246 and 1000 gives 1428. Rates 1 and 2 end after two and three updates.
  int activeUpdates;  // still active after this many updates, inactive after one more
};

class ParticleLifeTest : public testing::TestWithParam<LifeCase> {};

TEST_P(ParticleLifeTest, LastsAboutTheSameTimeAtAnyRate) {
  const LifeCase& c = GetParam();
  Rng().Seed(3);
  AnyEffect e(*c.fx);
  e.Start();
  for (int n = 1; n <= c.activeUpdates; ++n) {
    e.Update(c.rate);
    ASSERT_EQ(e.Active(), 1) << "update " << n;
  }
  e.Update(c.rate);
  EXPECT_EQ(e.Active(), 0);
  // Age goes up by one on each update, so the ending update leaves it at activeUpdates + 1.
  EXPECT_EQ(e.Particles()[0].Age, c.activeUpdates + 1);
  // Inactive: nothing moves any more.
  const double x = e.Particles()[5].X;
  e.Update(c.rate);
  EXPECT_EQ(e.Particles()[5].X, x);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ParticleLifeTest,
    testing::Values(LifeCase{&kBloodFx, 35, 60}, LifeCase{&kBurstFx, 35, 50},
                    LifeCase{&kBloodFx, 60, 102}, LifeCase{&kBurstFx, 60, 85},
                    LifeCase{&kBloodFx, 144, 246}, LifeCase{&kBurstFx, 1000, 1428},
                    LifeCase{&kBloodFx, 1, 1}, LifeCase{&kBurstFx, 2, 2}),
    [](const testing::TestParamInfo<LifeCase>& i) {
      // This yields names such as BloodAt35.
      return std::string(i.param.fx->name) + "At" + std::to_string(i.param.rate);
    });

class ParticleEffectTest : public testing::TestWithParam<const Effect*> {};

// Rate 0 leaves an effect at Age 0 untouched, but ends one that has been updated before.
TEST_P(ParticleEffectTest, FrameRateZeroFreezesAFreshEffectAndEndsAnOlderOne) {
  Rng().Seed(9);
  AnyEffect e(*GetParam());
  e.Start();
  const TParticle first = e.Particles()[0];
  const uint32_t state = Rng().State();
  e.Update(0);
  EXPECT_EQ(e.Active(), 1);
  EXPECT_EQ(e.Particles()[0].X, first.X);
  EXPECT_EQ(e.Particles()[0].SpeedY, first.SpeedY);
  EXPECT_EQ(e.Particles()[0].Age, 0);
  // The unchanged generator state shows that the frozen update made no vanish draws.
  EXPECT_EQ(Rng().State(), state);  // no random draws while frozen
  // One update at a real rate ages it; then rate 0 (a new round's flyer) ends it.
  e.Update(35);
  e.Update(0);
  EXPECT_EQ(e.Active(), 0);
}

// Position moves by speed * 35 / rate, so at rate 70 a particle goes half as far. Gravity and drag
// change the speed by the full amount on each update, whatever the rate.
TEST_P(ParticleEffectTest, MovesScaledButFallsAndSlowsPerUpdate) {
  const Effect& fx = *GetParam();
  struct Case {
    int32_t rate;
    double speedX, speedY;
  };
  const double d = fx.drag;
  // These cases sit just inside and just outside the drag band: for blood (drag 0.1), 0.05 stays
  // as it is and 0.15 becomes 0.05.
  for (const Case& c : {Case{35, 3.0, -2.0}, Case{70, 3.0, 1.0}, Case{35, d / 2, 0}, Case{35, -d / 2, 0},
                        Case{35, d + 0.05, 0}, Case{35, -d - 0.05, 0}, Case{7, -1.0, 0.5}}) {
    SCOPED_TRACE(testing::Message() << fx.name << " rate " << c.rate << " speed " << c.speedX);
    AnyEffect e(fx);
    e.Start();
    TParticle& p = e.Particles()[3];
    p.X = 1;
    p.Y = 2;
    p.SpeedX = c.speedX;
    p.SpeedY = c.speedY;
    // Vanishing hides a particle but leaves it in the update.
    p.Alive = 0;  // vanished particles go on moving all the same
    e.Update(c.rate);
    EXPECT_DOUBLE_EQ(p.X, 1 + c.speedX * 35 / c.rate);
    EXPECT_DOUBLE_EQ(p.Y, 2 + c.speedY * 35 / c.rate);
    EXPECT_DOUBLE_EQ(p.SpeedY, c.speedY + fx.gravity);
    // Drag moves SpeedX toward zero by d only when its size is above d; inside the band it stays
    // as it is.
    const double wantX = c.speedX > d ? c.speedX - d : c.speedX < -d ? c.speedX + d : c.speedX;
    EXPECT_NEAR(p.SpeedX, wantX, 1e-12);
    EXPECT_EQ(p.Age, 1);
  }
}

// Each update makes one Random(vanishOneIn) draw per particle, in index order, even for particles
// already vanished. A draw of 1 switches the particle off, and nothing switches one back on.
TEST_P(ParticleEffectTest, VanishingDrawsOneNumberPerParticleInOrder) {
  const Effect& fx = *GetParam();
  AnyEffect e(fx);
  Rng().Seed(11);
  e.Start();
  for (int i = 0; i < fx.count; i += 2) e.Particles()[i].Alive = 0;
  std::vector<uint8_t> before;
  for (int i = 0; i < fx.count; ++i) before.push_back(e.Particles()[i].Alive);
  const uint32_t state = Rng().State();
  e.Update(35);
  // A separate generator, seeded with the state taken before the update, replays the same
  // sequence.
  TRandom replay;
  replay.Seed(state);
  for (int i = 0; i < fx.count; ++i) {
    const uint8_t want = replay.Random(fx.vanishOneIn) == 1 ? 0 : before[size_t(i)];
    EXPECT_EQ(e.Particles()[i].Alive, want) << "particle " << i;
  }
  // Equal states prove that exactly one draw was made per particle and no more.
  EXPECT_EQ(Rng().State(), replay.State());
}

// At INT32_MAX each step is 35 / rate, which is tiny, and the lifetime in updates is huge. Three
// updates leave the effect running with finite positions.
TEST_P(ParticleEffectTest, HugeFrameRateNeitherOverflowsNorEnds) {
  AnyEffect e(*GetParam());
  e.Start();
  for (int i = 0; i < 3; ++i) e.Update(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(e.Active(), 1);
  EXPECT_TRUE(std::isfinite(e.Particles()[0].X));
}

INSTANTIATE_TEST_SUITE_P(Effects, ParticleEffectTest, testing::Values(&kBloodFx, &kBurstFx),
                         [](const testing::TestParamInfo<const Effect*>& i) {
                           return std::string(i.param->name);
                         });

// Pixels: one live particle at a time onto a cleared headless screen.
class ParticleDrawTest : public testing::Test {
 protected:
  // Headless mode gives a screen surface to draw on and compare, with no window.
  void SetUp() override {
    display_.SetHeadless(true);
    display_.Initialize();
  }
  // The background is an uncommon green, so any drawn pixel shows as a difference.
  static constexpr uint16_t kBack = Rgb565(0, 40, 0);
  TDXDraw display_;
};

struct PixelCase {
  const char* name;
  const Effect* fx;
  uint8_t big;
  double x, y;
  // age picks the colour; centreX and centreY go to Draw, and the particle's x, y are offsets from
  // them.
  int32_t age;
  int32_t centreX, centreY;
  std::vector<std::pair<int, int>> pixels;  // expected pixels, all in one colour
  uint8_t r, g, b;
};

class ParticlePixelTest : public ParticleDrawTest, public testing::WithParamInterface<PixelCase> {};

TEST_P(ParticlePixelTest, PutsTheExpectedPixels) {
  const PixelCase& c = GetParam();
  AnyEffect e(*c.fx);
  e.Start();
  // Every other particle is switched off, so only the one under test can put pixels.
  for (int i = 0; i < c.fx->count; ++i) e.Particles()[i].Alive = 0;
  TParticle& p = e.Particles()[c.fx->count - 1];
  p.Alive = 1;
  p.Big = c.big;
  p.X = c.x;
  p.Y = c.y;
  p.Age = c.age;
  display_.Surface().Fill(kBack);
  e.Draw(display_, c.centreX, c.centreY);
  // The expected picture is the same 640x480 background with just the listed pixels set.
  TSurface expected(640, 480);
  expected.Fill(kBack);
  for (auto [x, y] : c.pixels) expected.SetPixel(x, y, Rgb565(c.r, c.g, c.b));
  EXPECT_EQ(display_.Surface().Pixels(), expected.Pixels());
}

// A big particle draws a five-pixel cross and a small one a single pixel. Blood's green and blue
// are 100 - age, held at 0: age 30 gives 70 and 150 gives 0. The burst's green is 255 minus the
// age's low 8 bits: age 300 gives 255 - 44 = 211.
INSTANTIATE_TEST_SUITE_P(
    Particles, ParticlePixelTest,
    testing::Values(
        PixelCase{"BloodCrossAtSpawn", &kBloodFx, 1, 0, 0, 0, 320, 240,
                  {{320, 239}, {320, 240}, {320, 241}, {319, 240}, {321, 240}}, 255, 100, 100},
        // Offsets round half to even: 2.5 -> 2, -1.5 -> -2.
        PixelCase{"BloodDotRoundsHalfToEven", &kBloodFx, 0, 2.5, -1.5, 30, 320, 240, {{322, 238}}, 255, 70, 70},
        PixelCase{"BloodDarkensToRed", &kBloodFx, 0, -10, 4, 150, 320, 240, {{310, 244}}, 255, 0, 0},
        // At the screen's corner the cross loses the pixels that fall outside.
        PixelCase{"BloodCrossClippedAtCorner", &kBloodFx, 1, 0, 0, 99, 0, 0, {{0, 0}, {0, 1}, {1, 0}}, 255, 1, 1},
        PixelCase{"BloodCrossClippedAtFarCorner", &kBloodFx, 1, 0.4, 0.4, 0, 639, 479,
                  {{639, 478}, {639, 479}, {638, 479}}, 255, 100, 100},
        PixelCase{"BloodFarOffScreen", &kBloodFx, 1, 1e12, -1e12, 0, 320, 240, {}, 255, 0, 0},
        PixelCase{"BurstYellowAtStart", &kBurstFx, 1, 3, 3, 0, 320, 240,
                  {{323, 242}, {323, 243}, {323, 244}, {322, 243}, {324, 243}}, 255, 255, 0},
        PixelCase{"BurstTurnsOrange", &kBurstFx, 0, 0, 0, 100, 320, 240, {{320, 240}}, 255, 155, 0},
        PixelCase{"BurstAge254", &kBurstFx, 0, 0, 0, 254, 320, 240, {{320, 240}}, 255, 1, 0},
        // The green follows the age's low 8 bits, 255 taken as 0.
        PixelCase{"BurstAge255StartsOver", &kBurstFx, 0, 0, 0, 255, 320, 240, {{320, 240}}, 255, 255, 0},
        PixelCase{"BurstAge300", &kBurstFx, 0, 0, 0, 300, 320, 240, {{320, 240}}, 255, 211, 0}),
    [](const testing::TestParamInfo<PixelCase>& i) { return std::string(i.param.name); });

// Nothing is drawn from an inactive splash or from a burst whose particles have all vanished.
TEST_F(ParticleDrawTest, InactiveOrVanishedDrawsNothing) {
  TSurface blank(640, 480);
  blank.Fill(kBack);
  TBlood blood;
  blood.Spawn(1, 1);
  blood.Active = 0;
  TGlintBurst burst;
  burst.Start();
  for (TParticle& p : burst.Particles) p.Alive = 0;
  display_.Surface().Fill(kBack);
  blood.Draw(display_, 320, 240);
  burst.Draw(display_, 320, 240);
  EXPECT_EQ(display_.Surface().Pixels(), blank.Pixels());
  // A fresh, running splash does put pixels.
  blood.Active = 1;
  blood.Draw(display_, 320, 240);
  // Switching the same splash back on makes it draw, so the earlier blank result came from the
  // flags.
  EXPECT_NE(display_.Surface().Pixels(), blank.Pixels());
}

}  // namespace
}  // namespace wv
