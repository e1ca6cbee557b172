#include "drawing/scenery.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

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

// A short list of scenery draws kept on the stack: drawing a frame allocates nothing.
struct TDrawList {
  std::array<TSceneryDraw, 10> items;
  size_t count = 0;
  void push_back(const TSceneryDraw& d) { items[count++] = d; }
  const TSceneryDraw* begin() const { return items.data(); }
  const TSceneryDraw* end() const { return items.data() + count; }
};

constexpr size_t kHillPieces = 4;
constexpr size_t kGrassPieces = 5;

void LayOutBackground(int32_t X, int32_t Y, TDrawList& draws) {
  // Sky: one tenth of the flyer's speed both ways.
  draws.push_back({"back", Clamp32(-int64_t(Div(X, 10))), Clamp32(int64_t(Div(Y, 10)) - 200), 0});
  // Hills: a third of the speed sideways, sinking by two thirds of the climb.
  if (Y < 360) {
    const int32_t o = Mod(Div(X, 3), 240);
    const int32_t hy = Clamp32(int64_t(Y) + 200 - Div(Y, 3));
    for (int32_t i = 0; i < int32_t(kHillPieces); ++i) draws.push_back({"hills", i * 240 - o, hy, 0});
  }
  // Grass: moves with the world; its top edge is at height -5.
  if (Y < 245) {
    const int32_t o = Mod(X, 160);
    const int32_t gy = Clamp32(int64_t(Y) + 245);
    for (int32_t i = 0; i < int32_t(kGrassPieces); ++i) draws.push_back({"grass", i * 160 - o, gy, 0});
  }
}

void LayOutPointers(int32_t X, int32_t Y, int32_t orbX, int32_t orbY, TDrawList& draws) {
  const TPointerPlacement goal = PlacePointer(Clamp32(int64_t(X) - kGoalX), Clamp32(int64_t(Y) - kGoalY));
  if (goal.visible) draws.push_back({"Pointer", goal.px, goal.py, goal.pattern});
  const TPointerPlacement orb = PlacePointer(Clamp32(int64_t(X) - orbX), Clamp32(int64_t(Y) - orbY));
  if (orb.visible) draws.push_back({"Pointer", orb.px, orb.py, orb.pattern + 4});
}

// The first screen row from which a run of pieces of one picture, all at the same height and
// drawn last, leaves nothing of what lies below them visible: every row from there down is
// opaque across the whole width of the surface. The surface height when they cover no row so.
int CoveredFromRow(const TSceneryDraw* first, const TSceneryDraw* last, const TPictureCollectionItem& piece,
                   const TSurface& dest) {
  const int none = dest.Height();
  if (first == last) return none;
  // The pieces must lie edge to edge from the left border past the right one.
  int64_t reach = 0;
  for (const TSceneryDraw* d = first; d != last; ++d) {
    if (d->y != first->y || d->pattern != first->pattern || d->x > reach) return none;
    reach = std::max(reach, int64_t(d->x) + piece.PatternWidth());
  }
  if (reach < dest.Width()) return none;
  const int64_t from = int64_t(first->y) + piece.OpaqueFromRow(first->pattern);
  const int64_t to = int64_t(first->y) + piece.PatternHeight();  // rows below the pieces show through
  if (to < dest.Height()) return none;
  return int(std::clamp<int64_t>(from, 0, dest.Height()));
}

}  // namespace

std::vector<TSceneryDraw> BackgroundLayout(int32_t X, int32_t Y) {
  TDrawList list;
  LayOutBackground(X, Y, list);
  return std::vector<TSceneryDraw>(list.begin(), list.end());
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
  TDrawList list;
  LayOutPointers(X, Y, orbX, orbY, list);
  return std::vector<TSceneryDraw>(list.begin(), list.end());
}

void DrawBackground(TDXDraw& display, TDXImageList& pictures, int32_t X, int32_t Y) {
  TDrawList list;
  LayOutBackground(X, Y, list);
  TSurface& dest = display.Surface();
  // The grass pieces come last. Where they are opaque from border to border, the sky and the
  // hills behind them would be overwritten at once, so those rows are not drawn at all; what
  // ends up on the surface is the same.
  const TSceneryDraw* grass = list.end();
  while (grass != list.begin() && std::string_view((grass - 1)->picture) == "grass") --grass;
  int coveredFrom = dest.Height();
  if (grass != list.end()) coveredFrom = CoveredFromRow(grass, list.end(), pictures.Find("grass"), dest);
  // Each picture is looked up once, not once per piece.
  const char* name = nullptr;
  TPictureCollectionItem* picture = nullptr;
  for (const TSceneryDraw* d = list.begin(); d != list.end(); ++d) {
    if (name != d->picture) {
      name = d->picture;
      picture = &pictures.Find(name);
    }
    const int bottom = d < grass ? coveredFrom : dest.Height();
    picture->DrawRows(dest, d->x, d->y, d->pattern, 0, bottom);
  }
}

void DrawGoal(TDXDraw& display, TDXImageList& pictures, int32_t X, int32_t Y, uint8_t backPass) {
  const TSceneryDraw d = GoalLayout(X, Y, backPass);
  pictures.Find(d.picture).Draw(display.Surface(), d.x, d.y, d.pattern);
}

void DrawPointers(TDXDraw& display, TDXImageList& pictures, int32_t X, int32_t Y, int32_t orbX, int32_t orbY) {
  TDrawList list;
  LayOutPointers(X, Y, orbX, orbY, list);
  for (const TSceneryDraw& d : list) pictures.Find(d.picture).Draw(display.Surface(), d.x, d.y, d.pattern);
}

}  // namespace wv
