// What the hall of fame needs to know about an uploaded recording, in one place: whether the bytes
// are a recording at all, whether the round it holds replays to its result, and the facts the
// server ranks and checks it by (name, score, code, the ranked session, the least real time the
// round took, and a digest that names the recording).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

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
  std::string Digest;        // lower-case hex; equal for the same recording
};

// Decodes and verifies; never throws for bad bytes. Runs the whole round, so it takes as long as
// the verifier needs for one round.
TRecordingCheck CheckRecording(const uint8_t* data, size_t size);

// The 8-bit characters of a name read as Latin-1, as UTF-8.
std::string Latin1ToUtf8(const std::string& bytes);

}  // namespace wv::hof
