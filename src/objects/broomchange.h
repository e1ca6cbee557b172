// The broom selection: Button2 steps through three brooms, each a set of base flight values
// written into the flyer's broom record; a board with the chosen broom shows for a while.
#pragma once
#include <array>
#include <cstdint>

#include "common/inputstates.h"
#include "objects/flyer.h"

namespace wv {

class TDXDraw;
class TDXImageList;

// The three brooms, per frame at 35 frames per second: 0 balanced (the default), 1 fastest but
// slow to speed up, 2 quickest to speed up and stop with the lowest top speed.
inline constexpr TBroomParams kBrooms[3] = {
    {0, 17.0, 0.8, 0.25},
    {1, 18.0, 0.6, 0.15},
    {2, 16.0, 1.0, 0.3},
};

class TBroomchange {
 public:
  int32_t Cooldown = 0;   // frames until another press counts
  int32_t BoardTime = 0;  // frames the board is still shown
  uint8_t Current = 2;    // broom chosen last; the first press after start-up gives broom 0

  TBroomchange() = default;
  void Update(TBroomParams& broom, const TDXInputStates& states);
  void Draw(TDXDraw& display, TDXImageList& pictures);
};

}  // namespace wv
