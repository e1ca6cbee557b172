/*
 * Changes a round's state in place through the references in TRoundRefs. StartRankedRound seeds
 * the random source and rebuilds the objects, then calls StartRound. SimulateRoundFrame is called
 * for each frame, SimulateClockTick once per game second and SimulateRoundKey for each key
 * command.
 */
#include "rules/round.h"

#include <climits>

#include "common/numeric.h"
#include "common/random.h"

namespace wv {

uint32_t StartRound(const TRoundRefs& r) {
  // The state is read before the resets because the balls' reset draws from the random source, and
  // a recording replays those draws from this state.
  const uint32_t before = Rng().State();
  r.Flyer.Reset();
  r.Balls.Reset();
  r.Clock = 120;
  r.SecondsPlayed = 0;
  r.Score = 0;
  return before;
}

uint32_t StartRankedRound(const TRoundRefs& r, uint32_t seed, bool musicOn, bool showFps) {
  // As the window's creation makes them: only the balls draw (their first places).
  Rng().Seed(seed);
  r.Flyer = TFlyer();
  r.Sparks = TSparks();
  r.Balls = TBalls();
  r.Broomchange = TBroomchange();
  r.Clock = 0;
  r.Score = 0;
  r.SecondsPlayed = 0;
  r.Paused = false;
  r.MusicOn = musicOn;
  r.ShowFps = showFps;
  return StartRound(r);
}

TFrameOutcome SimulateRoundFrame(const TRoundRefs& r, int32_t rate, const TDXInputStates& states) {
  TFrameOutcome out;
  // Checked before any update, so on the ending frame nothing moves and the camera fields stay 0.
  if (states.Has(isButton32) || r.Clock == -3) {
    out.RoundOver = true;
    return out;
  }
  TFlyer& flyer = r.Flyer;
  out.CameraX = Round(flyer.X);
  out.CameraY = Round(flyer.Y);
  // While the clock is negative (-1, -2), or the game is paused, the flyer and the balls stand
  // still, but the broom selection and the sparks still update.
  if (r.Clock >= 0 && !r.Paused) {
    out.FlyerSound = flyer.Update(rate, r.Score, r.Clock, states);
    out.BallsSound = r.Balls.Update(flyer, r.Score);
  }
  r.Broomchange.Update(flyer.Broom, states);
  r.Sparks.Update(flyer);
  return out;
}

bool SimulateClockTick(const TRoundRefs& r) {
  // From 0 the clock ticks to -1, -2 and -3, then stops. At -3 the next frame ends the round. The
  // tick is heard from clock 10 downward.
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
