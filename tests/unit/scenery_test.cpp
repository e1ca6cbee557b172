/*
 * Checks the pure layout functions for the scrolling backdrop, the goal and the edge pointers,
 * then draws with the embedded pictures on a headless display. Each layout returns TSceneryDraw
 * records in drawing order. Simplify reduces them to Placed values so a whole list compares in one
 * EXPECT_EQ. PlacePointer is tested alone, and PointersLayout is then tested as its use for two
 * targets.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/scenery.h"
#include "media/display.h"
#include "media/imagelist.h"

namespace wv {
namespace {

// Only the fields the tests compare; the defaulted == makes vectors of them compare element by
// element, order included.
struct Placed {
  std::string picture;
  int32_t x, y, pattern;
  bool operator==(const Placed&) const = default;
};

std::vector<Placed> Simplify(const std::vector<TSceneryDraw>& draws) {
  std::vector<Placed> out;
  for (const TSceneryDraw& d : draws) out.push_back({d.picture, d.x, d.y, d.pattern});
  return out;
}

// gtest finds this through argument-dependent lookup, so failures print each draw as
// name(x,y)#pattern.
void PrintTo(const Placed& p, std::ostream* os) {
  *os << p.picture << "(" << p.x << "," << p.y << ")#" << p.pattern;
}

TEST(Scenery, StartPositionLayout) {
  // Flyer at the start, (2000, 0): sky at (-200, -200), hills at y 200 scrolled by
  // (2000 div 3) mod 240 = 186, grass at y 245 scrolled by 2000 mod 160 = 80.
  const std::vector<Placed> expected = {
      {"back", -200, -200, 0},
      {"hills", -186, 200, 0}, {"hills", 54, 200, 0}, {"hills", 294, 200, 0}, {"hills", 534, 200, 0},
      {"grass", -80, 245, 0}, {"grass", 80, 245, 0}, {"grass", 240, 245, 0}, {"grass", 400, 245, 0},
      {"grass", 560, 245, 0},
  };
  // Hills repeat every 240 pixels and grass every 160, each starting left of x 0 by its scroll
  // offset, so four hills and five grass tiles span the screen.
  EXPECT_EQ(Simplify(BackgroundLayout(2000, 0)), expected);
  // The goal sits at x = 2300 − X, 40 further right for pattern 1, and y = Y − 860, so (2000, 0)
  // gives 300 or 340 and −860.
  EXPECT_EQ(Simplify({GoalLayout(2000, 0, 1)}), (std::vector<Placed>{{"Goal", 340, -860, 1}}));
  EXPECT_EQ(Simplify({GoalLayout(2000, 0, 0)}), (std::vector<Placed>{{"Goal", 300, -860, 0}}));
  // Level with the goal, the flyer sees it at the screen's middle rows.
  EXPECT_EQ(Simplify({GoalLayout(2000, 1000, 0)}), (std::vector<Placed>{{"Goal", 300, 140, 0}}));
}

TEST(Scenery, LayersBelowTheirHeightLimits) {
  struct Case {
    int32_t X, Y;
    int hills, grass;
    int32_t skyX, skyY;
  };
  // Grass shows at Y 244 but not 245, hills at 359 but not 360. The sky moves by a tenth, x = −(X
  // div 10) and y = Y div 10 − 200: Y 359 gives 35 − 200 = −165.
  const Case cases[] = {
      {2000, 244, 4, 5, -200, -176},
      {2000, 245, 4, 0, -200, -176},
      {2000, 359, 4, 0, -200, -165},
      {2000, 360, 0, 0, -200, -164},
      {30, 1980, 0, 0, -3, -2},
      {3970, 0, 4, 5, -397, -200},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.X) + "," + std::to_string(k.Y));
    const std::vector<Placed> draws = Simplify(BackgroundLayout(k.X, k.Y));
    int hills = 0, grass = 0;
    for (const Placed& p : draws) {
      hills += p.picture == "hills";
      grass += p.picture == "grass";
    }
    EXPECT_EQ(hills, k.hills);
    EXPECT_EQ(grass, k.grass);
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws[0], (Placed{"back", k.skyX, k.skyY, 0}));
  }
  // Hills sink by two thirds of the climb: y = Y + 200 - Y div 3.
  EXPECT_EQ(BackgroundLayout(2000, 300)[1].y, 400);
}

TEST(Scenery, PointerPlacement) {
  struct Case {
    int32_t dx, dy;
    TPointerPlacement expected;
  };
  // Positive dx puts the arrow on the left edge (pattern 2), negative on the right (3); positive
  // dy the bottom (1), negative the top (0). From |dy|/|dx| = 0.75 up, top or bottom wins with px
  // = 320 − 240·dx/|dy|; otherwise py = 240 + 320·dy/|dx|, so (400, 200) gives 240 + 160 = 400.
  // Near offsets and dx 0 give no arrow.
  const Case cases[] = {
      {0, 0, {0, 0, 0, false}},
      {0, 100000, {0, 0, 0, false}},      // straight above or below: never an arrow
      {0, -100000, {0, 0, 0, false}},
      {320, 0, {0, 0, 0, false}},
      {325, 245, {0, 0, 0, false}},
      {330, 0, {0, 240, 2, true}},        // target to the left
      {-330, 0, {610, 240, 3, true}},     // target to the right
      {-400, 200, {610, 400, 3, true}},   // ratio -0.5: lower right
      {400, 200, {0, 400, 2, true}},
      {100, 500, {272, 450, 1, true}},    // ratio 5, target below
      {100, -500, {272, 0, 0, true}},     // ratio -5, target above
      {-100, 500, {368, 450, 1, true}},
      {400, 300, {0, 450, 1, true}},      // ratio exactly 0.75 goes to the bottom edge
      {400, 299, {0, 479, 2, true}},
      {10, 246, {310, 450, 1, true}},
      {INT32_MIN, INT32_MAX, {560, 450, 1, true}},
      {INT32_MAX, INT32_MIN, {80, 0, 0, true}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.dx) + "," + std::to_string(k.dy));
    const TPointerPlacement p = PlacePointer(k.dx, k.dy);
    EXPECT_EQ(p.visible, k.expected.visible);
    // A hidden pointer's position and pattern are left unspecified, so only visibility is
    // compared.
    if (!k.expected.visible) continue;
    EXPECT_EQ(p.px, k.expected.px);
    EXPECT_EQ(p.py, k.expected.py);
    EXPECT_EQ(p.pattern, k.expected.pattern);
  }
}

TEST(Scenery, PointersToGoalAndOrb) {
  struct Case {
    int32_t X, Y, orbX, orbY;
    std::vector<Placed> expected;
  };
  // The goal is aimed at as if at (2000, 1000) and listed first; the orb pointer follows with its
  // pattern raised by 4, and hidden pointers are dropped. Last case: goal offset (−1000, −500)
  // gives the right edge at 240 − 160, orb offset (−100, −1000) the top edge at 320 + 24.
  const Case cases[] = {
      {2330, 1000, 1000, 1000, {{"Pointer", 0, 240, 2}, {"Pointer", 0, 240, 6}}},
      {2320, 1000, 2320, 1000, {}},
      {2000, 0, 2000, 1500, {}},                          // dx = 0 for both
      {2100, 1500, 3000, 1500, {{"Pointer", 272, 450, 1}, {"Pointer", 610, 240, 7}}},
      {1000, 500, 1100, 1500, {{"Pointer", 610, 240 - 160, 3}, {"Pointer", 344, 0, 4}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.X) + "," + std::to_string(k.Y));
    EXPECT_EQ(Simplify(PointersLayout(k.X, k.Y, k.orbX, k.orbY)), k.expected);
  }
}

TEST(Scenery, FarOffCameraStaysInRange) {
  // Positions far outside the field are pinned to the int32 range instead of overflowing.
  EXPECT_EQ(GoalLayout(INT32_MIN, INT32_MIN, 1).x, INT32_MAX);
  EXPECT_EQ(GoalLayout(INT32_MIN, INT32_MIN, 1).y, INT32_MIN);
  EXPECT_EQ(GoalLayout(INT32_MAX, 0, 0).x, 2300 - INT32_MAX);
  for (int32_t X : {INT32_MIN, -1, INT32_MAX}) {
    for (int32_t Y : {INT32_MIN, -1, INT32_MAX}) {
      EXPECT_FALSE(BackgroundLayout(X, Y).empty());
      // These calls only have to return; their results are not checked.
      PointersLayout(X, Y, 0, 0);
      PointersLayout(X, Y, INT32_MAX, INT32_MIN);
      PointersLayout(X, Y, INT32_MIN, INT32_MAX);
    }
  }
}

TEST(Scenery, DrawsTheRealPictures) {
  TDXDraw display;
  display.SetHeadless(true);
  display.Initialize();
  TDXImageList pictures;
  pictures.LoadEmbedded();
  // High up only the sky shows: screen (0, 0) is sky pixel (200, 100) at X 2000, Y 1000.
  DrawBackground(display, pictures, 2000, 1000);
  const TSurface& sky = pictures.Find("back").GetPatternSurface(0);
  EXPECT_EQ(display.Surface().Pixel(0, 0), sky.Pixel(200, 100));
  EXPECT_EQ(display.Surface().Pixel(639, 479), sky.Pixel(839, 579));
  // The remaining draws, pointers at the int32 extremes included, only have to not throw.
  EXPECT_NO_THROW(DrawBackground(display, pictures, 2000, 0));
  EXPECT_NO_THROW(DrawGoal(display, pictures, 2000, 1000, 1));
  EXPECT_NO_THROW(DrawGoal(display, pictures, 2000, 1000, 0));
  EXPECT_NO_THROW(DrawPointers(display, pictures, 2330, 1000, 500, 0));
  EXPECT_NO_THROW(DrawPointers(display, pictures, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN));
}

}  // namespace
}  // namespace wv
