// Recorded rounds. A replay holds everything a round depends on when it starts (the game
// objects, the random source before and after the new-round steps, the toggles, clock, score and
// seconds played, and the two timers' state) and then, in the order they happened, every input to
// the round's simulation: each frame's held input states and measured frame rate with the
// milliseconds since the frame before, each tick of the game clock, each key command and each
// restart of the frame timer's measurement, with the milliseconds since the frame before. At the
// end it holds the score and, once the result entered the highscore table, the row's name,
// score, date and code. A ranked round also names the hall of fame's session and its seed.
//
// The file format: rules/replay_format.h; reading and writing files: rules/replay_files.h; walking
// a replay: rules/replay_cursor.h; verifying one: rules/verify.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/framerate.h"
#include "common/random.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/sparks.h"
#include "rules/round.h"

namespace wv {

// Creating a TBalls draws its first places from the random source. The copies a replay keeps
// must not change the game's draws: the state is taken before they are built and put back after.
struct TRandomSnapshot {
  uint32_t State = Rng().State();
};
struct TRandomRestore {
  explicit TRandomRestore(const TRandomSnapshot& s) { Rng().Seed(s.State); }
};

// The timers as a round starts, in milliseconds relative to the round's start (0: the moment the
// menu's choice started it; the recorded frame times count from there).
struct TTimeBase {
  int32_t FrameRate = 0;         // the frame timer's last measurement, carried over from the menu
  uint32_t Ticks = 0;            // ticks counted in its running measurement
  int32_t MeasureStart = 0;      // where that measurement began (0 or before)
  // Where the one-second timer's running second began (0 or before). A round that starts paused
  // holds the timer stopped: its second goes on, once the round goes on, as far as it had come.
  int32_t ClockPeriodStart = 0;
};

// The state a round starts from.
struct TRoundStart {
  TRandomSnapshot RandomBefore;
  uint32_t RandomBeforeReset = 0;  // the random source before the new-round steps
  uint32_t RandomState = 0;        // after them: where the round's draws begin
  TFlyer Flyer;
  TBalls Balls;
  TSparks Sparks;
  TBroomchange Broomchange;
  int32_t Clock = 0;
  int32_t Score = 0;
  int32_t SecondsPlayed = 0;
  bool Paused = false;
  bool MusicOn = false;
  bool ShowFps = false;
  TTimeBase Time;
  TRandomRestore RandomAfter{RandomBefore};
};

// Rate: the frame rate the frames from here on use. Tick: the game clock's one-second timer
// fired. Key: a key command (F2, F3, F4, Esc). Restart: the frame timer's measurement started
// over (its window became active again).
enum class TReplayEventKind : uint8_t { Rate = 1, Tick = 2, Key = 3, Restart = 4 };

// Something that happened before frame Frame (after the frames 0 .. Frame-1).
struct TReplayEvent {
  uint32_t Frame = 0;
  TReplayEventKind Kind = TReplayEventKind::Tick;
  int32_t Value = 0;  // the new frame rate, or the key's code
  uint32_t At = 0;    // Tick, Key, Restart: milliseconds after the frame before (frame 0: the start)
  bool operator==(const TReplayEvent&) const = default;
};

// The highscore row a result became.
struct TReplayRow {
  std::string Name;
  int32_t Score = 0;
  double Date = 0;
  std::string Code;
};

struct TReplay {
  TRoundStart Start;
  std::string Session;       // the hall of fame's session of a ranked round; empty: unranked
  uint32_t SessionSeed = 0;  // the seed it handed out
  std::vector<uint64_t> States;  // per frame: the held input states, bit i = state i
  std::vector<uint32_t> Millis;  // per frame: milliseconds since the frame before (first: since the start)
  std::vector<TReplayEvent> Events;
  int32_t FinalScore = 0;
  std::optional<TReplayRow> Row;

  // Copies the round's state as it starts, right after the new-round steps (StartRound or
  // StartRankedRound, which returned randomBeforeReset); Rng() is read. now: the clock's reading
  // at the start; frameMeter: the frame timer's measurement on the same clock; clockProgress: how
  // far the one-second timer's running (or stopped) second has come. Session and seed are
  // cleared: a ranked round (begun with StartRankedRound) sets them after Begin.
  void Begin(const TRoundRefs& round, uint32_t randomBeforeReset, uint32_t now, const TFrameRateMeter& frameMeter,
             uint32_t clockProgress);
  // A frame the frame timer ran at now (its tick's reading), with its measured rate.
  void AddFrame(const TDXInputStates& states, int32_t rate, uint32_t now);
  void AddTick(uint32_t now);
  void AddKey(uint16_t key, uint32_t now);
  void AddRestart(uint32_t now);

 private:
  uint32_t SinceLastFrame(uint32_t now) const;
  int32_t lastRate_ = 0;
  bool haveRate_ = false;
  uint32_t lastFrameAt_ = 0;
};

uint64_t StateBits(const TDXInputStates& states);
TDXInputStates StatesFromBits(uint64_t bits);

// Every field of the round's objects and values and the random state, as the file stores them:
// two rounds are in the same state exactly when these bytes are equal.
std::vector<uint8_t> RoundStateBytes(const TRoundRefs& round, uint32_t randomState);


// The game objects and round values of a replayed round.
struct TReplayWorld {
  TRandomSnapshot RandomBefore;
  TFlyer Flyer;
  TBalls Balls;
  TSparks Sparks;
  TBroomchange Broomchange;
  int32_t Clock = 0, Score = 0, SecondsPlayed = 0;
  bool Paused = false, MusicOn = false, ShowFps = false;
  TRandomRestore RandomAfter{RandomBefore};
  TRoundRefs Refs() {
    return {Flyer, Balls, Sparks, Broomchange, Clock, Score, SecondsPlayed, Paused, MusicOn, ShowFps};
  }
};

}  // namespace wv
