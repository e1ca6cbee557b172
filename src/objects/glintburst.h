// The glint burst: sixty yellow sparks that fly out from the flyer in all directions when it
// catches the glint, sink and turn red. Same particle space as the blood splash.
#pragma once
#include <array>
#include <cstdint>

#include "objects/blood.h"

namespace wv {

class TDXDraw;

class TGlintBurst {
 public:
  std::array<TParticle, 60> Particles{};  // index 0 is the first spark
  uint8_t Active = 0;

  // Starts a new burst, replacing a running one.
  void Start();
  // One frame; frameRate is the flyer's frame rate (0: nothing moves).
  void Update(int32_t frameRate);
  // Puts the live sparks around the screen point (centreX, centreY).
  void Draw(TDXDraw& display, int32_t centreX, int32_t centreY);
};

}  // namespace wv
