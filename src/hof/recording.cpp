/*
 * Checks uploaded recordings. InspectRecording decodes the bytes and refuses recordings without a
 * valid name or that play longer than kMaxPlayMillis. It then fills in the name, the session facts
 * and two SHA-256 digests. VerifyRecording replays the round to obtain its score or a reason for
 * refusal, and CheckRecording runs the two in that order. RoundIdentity hashes the payload without
 * the name row, so the same round under another name shares its identity, while FileDigest covers
 * the whole payload.
 */
#include "hof/recording.h"

#include <openssl/evp.h>

#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"

namespace wv::hof {

namespace {

// If EVP_Digest fails, an empty string is returned; otherwise the result is lowercase hex, two
// characters per digest byte.
std::string HexSha256(const std::vector<uint8_t>& bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out.push_back(kHex[md[i] >> 4]);
    out.push_back(kHex[md[i] & 15]);
  }
  return out;
}

// The few facts that the rules library reports for ranked rounds are read here, so that the rest of
// the server does not depend on how the library spells them.
struct TRankedFacts {
  std::string Session;
  uint32_t SessionSeed = 0;
};

// Passing 0 prefers the int overload, which drops out of overload resolution when the replay lacks
// Session or SessionSeed; the long overload is then chosen.
template <typename R>
auto ReadRankedFacts(const R& replay, int) -> decltype(replay.Session, replay.SessionSeed, TRankedFacts{}) {
  return {replay.Session, replay.SessionSeed};
}
template <typename R>
TRankedFacts ReadRankedFacts(const R&, long) {
  return {};  // a library without ranked sessions: every round is unranked
}

// The same overload choice as above: Reason when the result type has it, otherwise Differences.
template <typename V>
auto ReadReason(const V& result, int) -> decltype(result.Reason, std::string()) {
  return result.Reason;
}
template <typename V>
std::string ReadReason(const V& result, long) {
  return result.Differences;
}

// The sum is kept in int64_t, so adding many uint32_t values cannot overflow it.
int64_t SumMillis(const TReplay& replay) {
  int64_t sum = 0;
  for (uint32_t m : replay.Millis) sum += m;
  return sum;
}

}  // namespace

// Each byte is taken as code point 0..255. Bytes below 0x80 are kept; the rest become two bytes,
// so 0xE9 gives C3 A9.
std::string Latin1ToUtf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      out.push_back(char(c));
    } else {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Returns empty for an acceptable name of 4 to 16 bytes, each a space or A..Z. "AB" fails on its
// length, and "Abcd" fails on its characters.
std::string NameProblem(const std::string& name) {
  if (name.size() < 4 || name.size() > 16) return "Der Name muss 4 bis 16 Zeichen lang sein.";
  for (char c : name)
    if (!(c == ' ' || (c >= 'A' && c <= 'Z'))) return "Der Name darf nur Großbuchstaben A bis Z und Leerzeichen enthalten.";
  return "";
}

std::string RoundIdentity(const TReplay& replay) {
  TReplay round = replay;
  // Clearing Row before encoding makes the identity independent of the entered name.
  round.Row.reset();
  return HexSha256(EncodeReplayPayload(round));
}

std::string StoredIdentity(const std::string& bytes) {
  TReplayReadResult read = DecodeReplay(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  // A stored recording that cannot be decoded yields an empty identity.
  return read.Error == TReplayError::None ? RoundIdentity(read.Replay) : "";
}

TRecordingCheck InspectRecording(const uint8_t* data, size_t size, TReplay& replay) {
  TRecordingCheck out;
  TReplayReadResult read = DecodeReplay(data, size);
  // Other-format and other-rules errors are refusals; every other decode error means the bytes are
  // not a recording at all.
  switch (read.Error) {
    case TReplayError::None:
      break;
    case TReplayError::OtherFormat:
    case TReplayError::OtherRules:
      out.Kind = TRecordingCheck::TKind::Refused;
      out.Message = read.Message;
      return out;
    default:
      out.Kind = TRecordingCheck::TKind::NotARecording;
      out.Message = read.Message.empty() ? "Das ist keine Aufnahme einer Runde." : read.Message;
      return out;
  }
  replay = std::move(read.Replay);
  if (!replay.Row) {
    out.Kind = TRecordingCheck::TKind::Refused;
    out.Message = "Die Aufnahme hat keinen Namen: nur Runden, die in die Bestenliste kamen, können eingereicht werden.";
    return out;
  }
  if (std::string problem = NameProblem(replay.Row->Name); !problem.empty()) {
    out.Kind = TRecordingCheck::TKind::Refused;
    out.Message = "Die Aufnahme ist ungültig: " + problem;
    return out;
  }
  out.PlayedMillis = SumMillis(replay);
  // The summed time is checked here, before the costlier replay in VerifyRecording.
  if (out.PlayedMillis > kMaxPlayMillis) {
    out.Kind = TRecordingCheck::TKind::Refused;
    out.Message = "Die Aufnahme ist ungültig: Sie dauert länger, als eine Runde dauern kann.";
    return out;
  }
  const TRankedFacts ranked = ReadRankedFacts(replay, 0);
  out.Kind = TRecordingCheck::TKind::Valid;
  out.Name = Latin1ToUtf8(replay.Row->Name);
  out.Session = ranked.Session;
  out.SessionSeed = ranked.SessionSeed;
  out.Digest = RoundIdentity(replay);
  out.FileDigest = HexSha256(EncodeReplayPayload(replay));
  return out;
}

void VerifyRecording(const TReplay& replay, TRecordingCheck& check) {
  const TVerifyResult verified = VerifyReplay(replay);
  if (!verified.Valid) {
    check.Kind = TRecordingCheck::TKind::Refused;
    check.Message = "Die Aufnahme ist ungültig: " + ReadReason(verified, 0);
    return;
  }
  check.Score = verified.ReplayedScore;
  check.Code = verified.ReplayedCode;
}

TRecordingCheck CheckRecording(const uint8_t* data, size_t size) {
  TReplay replay;
  TRecordingCheck check = InspectRecording(data, size, replay);
  // Only a recording that passed inspection is replayed, and the replay can still turn it into
  // Refused.
  if (check.Kind == TRecordingCheck::TKind::Valid) VerifyRecording(replay, check);
  return check;
}

}  // namespace wv::hof
