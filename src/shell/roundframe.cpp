/*
 * SimulateRoundFrame advances one frame through the shared TRoundRefs. SimulateClockTick counts
 * the clock down and the played seconds up, and SimulateRoundKey flips the F2, F3 and F4 toggles.
 */
#include "shell/roundframe.h"

#include <climits>

#include "common/numeric.h"

namespace wv {

TFrameOutcome SimulateRoundFrame(const TRoundRefs& r, int32_t rate, const TDXInputStates& states) {
  TFrameOutcome out;
  if (states.Has(isButton32) || r.Clock == -3) {
    out.RoundOver = true;
    return out;
  }
  TFlyer& flyer = r.Flyer;
  out.CameraX = Round(flyer.X);
  out.CameraY = Round(flyer.Y);
  // Flyer and balls stand still while paused or once the clock is negative; the broom board and
  // the sparks keep updating.
  if (r.Clock >= 0 && !r.Paused) {
    out.FlyerSound = flyer.Update(rate, r.Score, r.Clock, states);
    out.BallsSound = r.Balls.Update(flyer, r.Score);
  }
  r.Broomchange.Update(flyer.Broom, states);
  r.Sparks.Update(flyer);
  return out;
}

bool SimulateClockTick(const TRoundRefs& r) {
  // The clock stops at -3, the value that ends the round in SimulateRoundFrame.
  if (r.Clock < -2) return false;
  --r.Clock;
  if (r.SecondsPlayed < INT32_MAX) ++r.SecondsPlayed;
  return r.Clock < 11;
}

TRoundToggle SimulateRoundKey(const TRoundRefs& r, uint16_t key) {
  switch (key) {
    case VK_F2: r.MusicOn = !r.MusicOn; return TRoundToggle::Music;
    case VK_F3: r.ShowFps = !r.ShowFps; return TRoundToggle::Fps;
    case VK_F4: r.Paused = !r.Paused; return TRoundToggle::Pause;
    default: return TRoundToggle::None;
  }
}

}  // namespace wv
