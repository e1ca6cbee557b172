// What the hall of fame needs to know about an uploaded recording, in one place: whether the bytes
// are a recording at all, whether the round it holds replays to its result, and the facts the
// server ranks and checks it by (name, score, code, the ranked session, the least real time the
// round took, and a digest that names the recording).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace wv {
struct TReplay;
}

namespace wv::hof {

struct TRecordingCheck {
  enum class TKind : uint8_t {
    Valid,          // a round that replays to its recorded result
    NotARecording,  // not a recording, cut short or damaged (400)
    Refused,        // another format or rules version, or a round that does not replay (422)
  };
  TKind Kind = TKind::NotARecording;
  std::string Message;    // one German line for the player when not Valid
  std::string Name;       // the row's name as UTF-8 (the file's 8-bit characters read as Latin-1)
  int32_t Score = 0;      // the replayed score
  std::string Code;       // the score code of name and replayed score
  std::string Session;    // the ranked session the round was started for; empty: unranked
  uint32_t SessionSeed = 0;
  int64_t PlayedMillis = 0;  // sum of the recorded frame times
  std::string Digest;        // the round's identity (RoundIdentity)
  std::string FileDigest;    // the recording's, its row included (the same file, however packed)
};

// The identity of a recorded round: a SHA-256 (lower-case hex) of the recording's payload (what
// its file packs) without its highscore row. The same round under another name, with another date
// or packed differently is the same round.
std::string RoundIdentity(const TReplay& replay);
// The identity of a stored recording's bytes; "" when they are no recording.
std::string StoredIdentity(const std::string& bytes);

// The longest play a recording may hold (paused time included): beyond it, it is refused before
// it is replayed.
inline constexpr int64_t kMaxPlayMillis = 2 * 3600 * 1000;

// What can be told without replaying, cheaply: whether the bytes are a recording, whether it
// carries a row with a name the game can make, whether its play stays within kMaxPlayMillis; and
// its identity, session and time played. Kind is Valid when nothing of that refuses it; `replay`
// receives the decoded recording. Never throws for bad bytes.
TRecordingCheck InspectRecording(const uint8_t* data, size_t size, TReplay& replay);
// Replays an inspected recording: Kind stays Valid and Score and Code are set when it replays to
// its recorded result, else Kind is Refused with the verifier's reason.
void VerifyRecording(const TReplay& replay, TRecordingCheck& check);
// Both in one.
TRecordingCheck CheckRecording(const uint8_t* data, size_t size);

// Why a name is not one the game's name entry can make (4 to 16 characters, capitals A to Z and
// spaces), in German; "" for a good name.
std::string NameProblem(const std::string& name);

// The 8-bit characters of a name read as Latin-1, as UTF-8.
std::string Latin1ToUtf8(const std::string& bytes);

}  // namespace wv::hof
