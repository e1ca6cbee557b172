// Recorded rounds. A replay holds everything a round depends on when it starts (the game
// objects, the random source before and after the new-round steps, the toggles, clock, score and
// seconds played, and the two timers' state) and then, in the order they happened, every input to
// the round's simulation: each frame's held input states and measured frame rate with the
// milliseconds since the frame before, each tick of the game clock, each key command and each
// restart of the frame timer's measurement, with the milliseconds since the frame before. At the
// end it holds the score and, once the result entered the highscore table, the row's name,
// score, date and code. A ranked round also names the hall of fame's session and its seed.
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

#include "common/files.h"
#include "common/framerate.h"
#include "common/random.h"
#include "objects/balls.h"
#include "objects/broomchange.h"
#include "objects/flyer.h"
#include "objects/sparks.h"
#include "shell/roundframe.h"

namespace wv {

inline constexpr char kReplayMagic[8] = {'W', 'Y', 'N', 'R', 'E', 'P', 'L', 'Y'};
inline constexpr uint16_t kReplayFormatVersion = 2;
// A ranked round's session: at most this many bytes of A-Z, a-z, 0-9, '_' and '-'.
inline constexpr size_t kMaxSessionBytes = 64;
inline constexpr size_t kReplayHeaderBytes = 24;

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
  bool Opening = true;           // its next tick opens a new measurement
  int32_t ClockPeriodStart = 0;  // where the one-second timer's running period began (0 or before)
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
  // at the start; frameMeter and clockPeriodStart: the frame timer's measurement and where the
  // one-second timer's period began, on the same clock. Session and seed are cleared: a ranked
  // round (begun with StartRankedRound) sets them after Begin.
  void Begin(const TRoundRefs& round, uint32_t randomBeforeReset, uint32_t now, const TFrameRateMeter& frameMeter,
             uint32_t clockPeriodStart);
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
// The uncompressed payload of a replay: the bytes its file packs.
std::vector<uint8_t> EncodeReplayPayload(const TReplay& replay);
// A stable identity of a recording: the SHA-256 of its payload, 64 lower-case hex digits. The same
// recording gives the same digest however its file was packed.
std::string ReplayPayloadDigest(const TReplay& replay);
// Whether a text is a session name a replay may carry.
bool ValidSessionName(std::string_view session);

// Writes bytes to dir/stem.wvr, or dir/stem-2.wvr, dir/stem-3.wvr ... when that name is taken;
// never replaces a file. Returns the path written. Throws std::runtime_error.
std::string WriteNewFile(const std::string& dir, const std::string& stem, const std::vector<uint8_t>& bytes);

// Walks a replay in recorded order: the events before each frame, then the frame.
class TReplayCursor {
 public:
  enum class TKind : uint8_t { Frame, Tick, Key, Restart, End };
  struct TItem {
    TKind Kind = TKind::End;
    uint32_t Frame = 0;        // the frame's index, or the frame the event comes before
    TDXInputStates States;     // a frame's held states
    int32_t Rate = 0;          // a frame's measured frame rate
    uint32_t Millis = 0;       // a frame's milliseconds since the frame before
    uint32_t At = 0;           // an event's milliseconds since the frame before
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

// How far the game time the frames advance (each updating frame counts one second divided by the
// frame rate it uses) may stray from the recorded time of play: this many seconds plus the share
// below of the time played so far, at every frame. Frames after a gap of kStallMillis or more are
// left out, and so are the frames that use a rate measured over such a gap or over a restart of
// the measurement: the frame timer's rate then stands for a second that was not played evenly.
inline constexpr double kPaceSlackSeconds = 10.0;
inline constexpr double kPaceSlackShare = 0.25;
inline constexpr uint32_t kStallMillis = 250;

struct TVerifyResult {
  bool Valid = false;
  std::string Reason;              // when not valid: one line naming the rule the recording breaks
  uint64_t PlayedMillis = 0;       // the recorded frame times added up: the least real time the round took
  double GameSeconds = 0;          // the game time the frames advanced (the pace rule's)
  int32_t ReplayedScore = 0;
  std::string ReplayedCode;        // MakeScoreCode of the row's name and the replayed score ("" without a row)
  std::string Differences;         // what differs, "; "-separated, when not valid
  uint32_t FramesRun = 0;
  uint32_t EndRandomState = 0;     // the random source where the replayed round left it
};
// Replays the round headless (no drawing, no sound) and checks that it was played under the
// rules, in real time: the start is the new-round steps made from the recorded random state (a
// ranked round: a freshly started game seeded with the session's seed) with carried-over values
// the rules can produce; the game clock ticks as its one-second timer does over the recorded
// times; each frame uses the rate the frame timer measures from the recorded frame times; the
// game time keeps pace with the time played; and the round ends where, and with the score and
// row that, the recording says. The random source is left as it was found. world, when given,
// receives the end state.
TVerifyResult VerifyReplay(const TReplay& replay, TReplayWorld* world = nullptr);
// The one line `wynball --verify` prints for a verified replay.
std::string VerifyLine(const TReplay& replay, const TVerifyResult& result);

// `wynball --verify FILE`: prints one line to out (or a message to err); 0 valid, 1 invalid,
// 2 not a readable replay.
int RunVerifyCli(const std::string& path, std::ostream& out, std::ostream& err);
// Reads a replay file for playing or verifying; a message for err on failure.
TReplayReadResult ReadReplayFile(const std::string& path);

}  // namespace wv
