// Recorded rounds. A replay holds everything a round depends on when it starts (the game
// objects, the random source, the toggles, clock, score and seconds played) and then, in the
// order they happened, every input to the round's simulation: each frame's held input states and
// measured frame rate (with the milliseconds since the frame before, for playing it back at its
// pace), each tick of the game clock and each key command. At the end it holds the score and,
// once the result entered the highscore table, the row's name, score, date and code.
//
// File layout (".wvr", numbers little-endian):
//   0  8  magic "WYNREPLY"
//   8  2  format version
//  10  2  rules version (kRulesVersion of the program that recorded it)
//  12  4  length of the payload
//  16  4  length of the compressed payload that follows
//  20  4  CRC-32 of bytes 0..19 and the compressed payload
//  24  .. the payload, zlib-compressed
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "common/random.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/sparks.h"
#include "shell/roundframe.h"

namespace wv {

inline constexpr char kReplayMagic[8] = {'W', 'Y', 'N', 'R', 'E', 'P', 'L', 'Y'};
inline constexpr uint16_t kReplayFormatVersion = 1;
inline constexpr size_t kReplayHeaderBytes = 24;

// Creating a TBalls draws its first places from the random source. The copies a replay keeps
// must not change the game's draws: the state is taken before they are built and put back after.
struct TRandomSnapshot {
  uint32_t State = Rng().State();
};
struct TRandomRestore {
  explicit TRandomRestore(const TRandomSnapshot& s) { Rng().Seed(s.State); }
};

// The state a round starts from.
struct TRoundStart {
  TRandomSnapshot RandomBefore;
  uint32_t RandomState = 0;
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
  TRandomRestore RandomAfter{RandomBefore};
};

enum class TReplayEventKind : uint8_t { Rate = 1, Tick = 2, Key = 3 };

// Something that happened before frame Frame (after the frames 0 .. Frame-1).
struct TReplayEvent {
  uint32_t Frame = 0;
  TReplayEventKind Kind = TReplayEventKind::Tick;
  int32_t Value = 0;  // the new frame rate, or the key's code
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
  std::vector<uint64_t> States;  // per frame: the held input states, bit i = state i
  std::vector<uint32_t> Millis;  // per frame: milliseconds since the frame before (first: since the start)
  std::vector<TReplayEvent> Events;
  int32_t FinalScore = 0;
  std::optional<TReplayRow> Row;

  // Copies the round's state as it starts (after the objects were reset); Rng() is read.
  void Begin(const TRoundRefs& round);
  void AddFrame(const TDXInputStates& states, int32_t rate, uint32_t millis);
  void AddTick();
  void AddKey(uint16_t key);

 private:
  int32_t lastRate_ = 0;
  bool haveRate_ = false;
};

uint64_t StateBits(const TDXInputStates& states);
TDXInputStates StatesFromBits(uint64_t bits);

// Every field of the round's objects and values and the random state, as the file stores them:
// two rounds are in the same state exactly when these bytes are equal.
std::vector<uint8_t> RoundStateBytes(const TRoundRefs& round, uint32_t randomState);

// The file image of a replay.
std::vector<uint8_t> EncodeReplay(const TReplay& replay);

enum class TReplayError : uint8_t { None, NotAReplay, CutShort, Damaged, OtherFormat, OtherRules };
struct TReplayReadResult {
  TReplayError Error = TReplayError::None;
  std::string Message;  // one line for the player when Error is not None
  TReplay Replay;
};
// Reads a file image; never throws for bad bytes.
TReplayReadResult DecodeReplay(const uint8_t* data, size_t size);
// Reads the uncompressed payload (the part after the header); false when it is cut short or holds
// values no round can have.
bool DecodeReplayPayload(const uint8_t* data, size_t size, TReplay& replay);

// Writes bytes to path atomically: a unique temporary file beside it, flushed to disk, then renamed
// over path. Throws std::runtime_error with the reason.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);
// Writes bytes to dir/stem.wvr, or dir/stem-2.wvr, dir/stem-3.wvr ... when that name is taken;
// never replaces a file. Returns the path written. Throws std::runtime_error.
std::string WriteNewFile(const std::string& dir, const std::string& stem, const std::vector<uint8_t>& bytes);

// Walks a replay in recorded order: the events before each frame, then the frame.
class TReplayCursor {
 public:
  enum class TKind : uint8_t { Frame, Tick, Key, End };
  struct TItem {
    TKind Kind = TKind::End;
    uint32_t Frame = 0;        // the frame's index, or the frame the event comes before
    TDXInputStates States;     // a frame's held states
    int32_t Rate = 0;          // a frame's measured frame rate
    uint32_t Millis = 0;       // a frame's milliseconds since the frame before
    uint16_t Key = 0;
  };
  explicit TReplayCursor(const TReplay& replay) : replay_(replay) {}
  // Copies the start state into the round and seeds the random source with it.
  void Restore(const TRoundRefs& round) const;
  // The next item; End after the last frame (and events after it are ignored).
  TItem Next();

 private:
  const TReplay& replay_;
  size_t frame_ = 0, event_ = 0;
  int32_t rate_ = 0;
};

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

struct TVerifyResult {
  bool Valid = false;
  int32_t ReplayedScore = 0;
  std::string ReplayedCode;        // MakeScoreCode of the row's name and the replayed score ("" without a row)
  std::string Differences;         // what differs, "; "-separated, when not valid
  uint32_t FramesRun = 0;
  uint32_t EndRandomState = 0;     // the random source where the replayed round left it
};
// Replays the round headless (no drawing, no sound) and compares it with what was recorded. The
// random source is left as it was found. world, when given, receives the end state.
TVerifyResult VerifyReplay(const TReplay& replay, TReplayWorld* world = nullptr);
// The one line `wynball --verify` prints for a verified replay.
std::string VerifyLine(const TReplay& replay, const TVerifyResult& result);

// `wynball --verify FILE`: prints one line to out (or a message to err); 0 valid, 1 invalid,
// 2 not a readable replay.
int RunVerifyCli(const std::string& path, std::ostream& out, std::ostream& err);
// Reads a replay file for playing or verifying; a message for err on failure.
TReplayReadResult ReadReplayFile(const std::string& path);

}  // namespace wv
