// The playfield around the flyer: sky, hills and grass with parallax, the goal in a back and a
// front half, and the two arrows on the screen border that point to the goal and to the orb.
// X and Y are the flyer's rounded world position (the camera); heights grow upward.
#pragma once
#include <cstdint>
#include <vector>

namespace wv {

class TDXDraw;
class TDXImageList;

// One picture drawn by the scenery: picture name, top-left corner on the screen, pattern.
struct TSceneryDraw {
  const char* picture = "";
  int32_t x = 0, y = 0, pattern = 0;
};

struct TPointerPlacement {
  int32_t px = 0, py = 0, pattern = 0;
  bool visible = false;
};

// What DrawBackground draws, back to front: the sky, four hills while Y < 360, five grass
// pieces while Y < 245.
std::vector<TSceneryDraw> BackgroundLayout(int32_t X, int32_t Y);
// The goal half of one pass: the right half (pattern 1) for backPass = 1, else the left half.
TSceneryDraw GoalLayout(int32_t X, int32_t Y, uint8_t backPass);
// What DrawPointers draws: the goal's arrow, then the orb's, each only when off screen.
std::vector<TSceneryDraw> PointersLayout(int32_t X, int32_t Y, int32_t orbX, int32_t orbY);

// Where the arrow toward a target goes; dx and dy point from the target to the flyer.
TPointerPlacement PlacePointer(int32_t dx, int32_t dy);

void DrawBackground(TDXDraw& display, TDXImageList& pictures, int32_t X, int32_t Y);
void DrawGoal(TDXDraw& display, TDXImageList& pictures, int32_t X, int32_t Y, uint8_t backPass);
void DrawPointers(TDXDraw& display, TDXImageList& pictures, int32_t X, int32_t Y, int32_t orbX, int32_t orbY);

}  // namespace wv
