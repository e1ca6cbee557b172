#include "drawing/scenery.h"

#include <algorithm>
#include <cstdlib>

#include "common/numeric.h"
#include "media/display.h"
#include "media/imagelist.h"

namespace wv {
namespace {

// Positions are worked out in 64 bits and pinned to the int32 range, so a camera far outside
// the field cannot overflow; inside the field nothing is ever pinned.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The world point the goal arrow points to.
constexpr int32_t kGoalX = 2000;
constexpr int32_t kGoalY = 1000;

void DrawAll(TDXDraw& display, TDXImageList& pictures, const std::vector<TSceneryDraw>& draws) {
  for (const TSceneryDraw& d : draws) pictures.Find(d.picture).Draw(display.Surface(), d.x, d.y, d.pattern);
}

}  // namespace

std::vector<TSceneryDraw> BackgroundLayout(int32_t X, int32_t Y) {
  std::vector<TSceneryDraw> draws;
  // Sky: one tenth of the flyer's speed both ways.
  draws.push_back({"back", Clamp32(-int64_t(Div(X, 10))), Clamp32(int64_t(Div(Y, 10)) - 200), 0});
  // Hills: a third of the speed sideways, sinking by two thirds of the climb.
  if (Y < 360) {
    const int32_t o = Mod(Div(X, 3), 240);
    const int32_t hy = Clamp32(int64_t(Y) + 200 - Div(Y, 3));
    for (int32_t i = 0; i < 4; ++i) draws.push_back({"hills", i * 240 - o, hy, 0});
  }
  // Grass: moves with the world; its top edge is at height -5.
  if (Y < 245) {
    const int32_t o = Mod(X, 160);
    const int32_t gy = Clamp32(int64_t(Y) + 245);
    for (int32_t i = 0; i < 5; ++i) draws.push_back({"grass", i * 160 - o, gy, 0});
  }
  return draws;
}

TSceneryDraw GoalLayout(int32_t X, int32_t Y, uint8_t backPass) {
  const int32_t gy = Clamp32(int64_t(Y) - 860);
  if (backPass == 1) return {"Goal", Clamp32(2340 - int64_t(X)), gy, 1};
  return {"Goal", Clamp32(2300 - int64_t(X)), gy, 0};
}

TPointerPlacement PlacePointer(int32_t dx, int32_t dy) {
  const int64_t adx = std::llabs(int64_t(dx));
  const int64_t ady = std::llabs(int64_t(dy));
  // On screen. dx = 0 always lands here, so the ratio below never divides by zero.
  if (adx <= 325 && (dx == 0 || ady <= 245)) return {};

  const double ratio = double(dy) / double(dx);
  TPointerPlacement p;
  p.visible = true;
  if (ratio > -0.75 && ratio < 0.75) {
    // Side edge.
    p.py = dx < 0 ? Trunc(240.0 - 320.0 * ratio) : Trunc(240.0 + 320.0 * ratio);
    if (dx < 0) {
      p.px = 610;  // target to the right
      p.pattern = 3;
    } else {
      p.px = 0;  // target to the left
      p.pattern = 2;
    }
  } else {
    // Top or bottom edge.
    p.px = dy < 0 ? Trunc(320.0 + 240.0 / ratio) : Trunc(320.0 - 240.0 / ratio);
    if (dy < 0) {
      p.py = 0;  // target above
      p.pattern = 0;
    } else {
      p.py = 450;  // target below
      p.pattern = 1;
    }
  }
  return p;
}

std::vector<TSceneryDraw> PointersLayout(int32_t X, int32_t Y, int32_t orbX, int32_t orbY) {
  std::vector<TSceneryDraw> draws;
  const TPointerPlacement goal = PlacePointer(Clamp32(int64_t(X) - kGoalX), Clamp32(int64_t(Y) - kGoalY));
  if (goal.visible) draws.push_back({"Pointer", goal.px, goal.py, goal.pattern});
  const TPointerPlacement orb = PlacePointer(Clamp32(int64_t(X) - orbX), Clamp32(int64_t(Y) - orbY));
  if (orb.visible) draws.push_back({"Pointer", orb.px, orb.py, orb.pattern + 4});
  return draws;
}

void DrawBackground(TDXDraw& display, TDXImageList& pictures, int32_t X, int32_t Y) {
  DrawAll(display, pictures, BackgroundLayout(X, Y));
}

void DrawGoal(TDXDraw& display, TDXImageList& pictures, int32_t X, int32_t Y, uint8_t backPass) {
  DrawAll(display, pictures, {GoalLayout(X, Y, backPass)});
}

void DrawPointers(TDXDraw& display, TDXImageList& pictures, int32_t X, int32_t Y, int32_t orbX, int32_t orbY) {
  DrawAll(display, pictures, PointersLayout(X, Y, orbX, orbY));
}

}  // namespace wv
