// What a round's frame, game-clock tick and key command change in the game, without drawing or
// sound: the one simulation shared by the main window and the replay player and verifier, so a
// round played, watched again or checked headless runs through the same steps.
#pragma once
#include <cstdint>

#include "common/types.h"
#include "common/inputstates.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/sparks.h"

namespace wv {

// The version of the rules a round is simulated by. Recorded in every replay; a replay recorded
// under other rules cannot be verified. Raise it with every change that makes any round end
// differently (movement, collisions, scoring, random draws, the order of work in a frame); the
// replay of the recorded round in tests/unit/data fails until it is raised and re-recorded.
inline constexpr uint16_t kRulesVersion = 4;

// The game objects and round values a round reads and changes.
struct TRoundRefs {
  TFlyer& Flyer;
  TBalls& Balls;
  TSparks& Sparks;
  TBroomchange& Broomchange;
  int32_t& Clock;
  int32_t& Score;
  int32_t& SecondsPlayed;
  bool& Paused;
  bool& MusicOn;
  bool& ShowFps;
};

// The new-round steps of the menu's first entry: the flyer and the balls reset (the balls drawing
// their places from the random source), 120 seconds on the clock, no points, no seconds played.
// What a round carries over from the one before (momentum, sparks, the broom selection, a
// running splash, the toggles) is left as it is. Returns the random source's state before the
// steps, which a recording keeps so that the steps can be made again from it.
uint32_t StartRound(const TRoundRefs& round);

// A ranked round: the objects as a freshly started game makes them with the random source seeded
// with seed (the seed a hall of fame handed out), then the new-round steps. The toggles are the
// player's choice of music and frame-rate text; the round is not paused. Returns the random
// source's state before the new-round steps, as StartRound.
uint32_t StartRankedRound(const TRoundRefs& round, uint32_t seed, bool musicOn, bool showFps);

struct TFrameOutcome {
  bool RoundOver = false;              // Esc held or the clock at -3: nothing else happened
  TSoundEvent FlyerSound = seNone;     // the flyer's update, played first
  TSoundEvent BallsSound = seNone;     // the balls' update
  int32_t CameraX = 0, CameraY = 0;    // the flyer's rounded place before the updates (the scenery's)
};

// One playing frame: the round ends when Esc is held or the clock stands at -3; otherwise the
// flyer and the balls move (while the clock is not negative and the game not paused), then the
// broom selection and the spark trail. rate: the frame timer's measured frame rate.
TFrameOutcome SimulateRoundFrame(const TRoundRefs& round, int32_t rate, const TDXInputStates& states);

// One tick of the one-second game clock during a round; true when the tick is heard (below 11 s).
bool SimulateClockTick(const TRoundRefs& round);

enum class TRoundToggle : uint8_t { None, Music, Fps, Pause };
// A key command during a round: F2 music, F3 frame-rate text, F4 pause; other keys change
// nothing (Esc ends the round through the held states). Returns what was toggled.
TRoundToggle SimulateRoundKey(const TRoundRefs& round, uint16_t key);

}  // namespace wv
