// The four balls of a round and the rules that go with them: two rammers that chase the flyer,
// the glint that is worth points and time when touched, and the orb that the flyer catches,
// carries and throws through the goal in the middle of the field.
#pragma once
#include <array>
#include <cstdint>

#include "common/types.h"
#include "objects/glintburst.h"

namespace wv {

class TDXDraw;
class TDXImageList;
class TFlyer;

struct TBallRecord {
  double X = 0;         // world x of the picture's top-left corner
  double Y = 0;         // world height of the same corner
  double SpeedX = 0;    // pixels per tick of 1/35 s
  double SpeedY = 0;    // positive upward
  double MaxSpeed = 0;  // cap on the speed, pull of a rammer's chase, base of the orb's throw
  uint8_t Free = 1;     // 1 moves by itself and is drawn; 0 the orb is held by the flyer
  uint8_t Kind = 0;     // 0 orb, 1 glint, 2 first rammer, 3 second rammer
};

class TBalls {
 public:
  // Slots 0, 1: the rammers; 2: the glint; 3: the orb. Always processed in slot order.
  std::array<TBallRecord, 4> Balls{};
  uint8_t GoalFade = 0;    // 0 no goal pending, else updates since the goal plus one
  uint8_t GlintFrame = 0;  // wing pattern of the glint, 0 .. 7
  uint8_t GlintTick = 0;   // updates counted toward the next wing pattern
  TGlintBurst Burst;

  TBalls();
  // A new round: balls at random places, velocities kept from the last round.
  void Reset();
  // Moves the balls, scores goals, handles holding and throwing the orb and reports touches in
  // the flyer's Contact. Returns seCatchGlint for a goal, else seNone.
  TSoundEvent Update(TFlyer& flyer, int32_t& score);
  // fx, fy: the flyer's position rounded, the camera.
  void Draw(TDXDraw& display, TDXImageList& pictures, int32_t fx, int32_t fy);

  static constexpr int kOrbSlot = 3;
};

}  // namespace wv
