// The player's rider on the broom. Its world position is the camera: the flyer is always drawn at
// the centre of the screen (320, 240) and everything else is placed relative to it.
#pragma once
#include <cstdint>

#include "common/types.h"
#include "common/inputstates.h"
#include "objects/blood.h"

namespace wv {

class TDXDraw;
class TDXImageList;

// One broom's base flight values, per frame at 35 frames per second.
struct TBroomParams {
  uint8_t Index = 0;
  double BaseMaxSpeed = 0;
  double BaseAcceleration = 0;
  double BaseFriction = 0;
};

class TFlyer {
 public:
  int32_t AnimDelay = 0;        // updates per animation step minus one
  int32_t FrameRate = 0;        // the rate Friction, Acceleration and MaxSpeed were scaled for
  double Friction = 0;          // speed lost per frame
  double Acceleration = 0;      // speed gained per frame of a held direction
  double MaxSpeed = 0;          // top speed, pixels per frame
  TBroomParams Broom;           // the current broom's base values
  double X = 2000.0;            // world x, 0 .. 4000
  double Y = 0.0;               // world height, 0 .. 2000, growing upward
  double SpeedX = 0;            // positive to the right
  double SpeedY = 0;            // positive = climbing
  uint8_t Frame = 0;            // animation pattern, 0 .. LastFrame
  uint8_t LastFrame = 5;
  uint8_t FrameTick = 0;        // updates counted toward the next animation step
  uint8_t Contact = 4;          // ball kind touched (0 orb, 1 glint, 2/3 rammer), 4 none
  bool Carrying = false;        // holds the orb
  bool FacingRight = true;
  int32_t Invulnerable = 0;     // updates of protection left after a rammer hit
  TBlood Blood;

  TFlyer();
  // Back to the start of a round.
  void Reset();
  // One frame of flight at the measured frame rate; may change score and clock. Returns the
  // update's sound event.
  TSoundEvent Update(int32_t rate, int32_t& score, int32_t& clock, const TDXInputStates& states);
  // Draws the blood splash, the flyer and its mirror images near the field's edges.
  void Draw(TDXDraw& display, TDXImageList& pictures);

  // The top-speed tilt of Draw, in 256ths of a turn (positive = nose up).
  int32_t Tilt() const;
};

}  // namespace wv
