// Small types shared between the game objects, the drawing procedures and the shell.
#pragma once
#include <cstdint>

namespace wv {

// At most one sound effect per update, returned by the flyer's and the balls' updates.
enum TSoundEvent : uint8_t {
  seClockTick = 0,
  seCatchGlint = 1,
  seCatchOrb = 2,
  seThrowOrb = 3,
  seEnter = 4,
  seHitRammer = 5,
  seNone = 6,
};

}  // namespace wv
