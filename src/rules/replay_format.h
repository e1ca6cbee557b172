// The recording file: a header and the zlib-compressed payload.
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
#include <string>
#include <string_view>
#include <vector>

#include "rules/replay.h"

namespace wv {


inline constexpr char kReplayMagic[8] = {'W', 'Y', 'N', 'R', 'E', 'P', 'L', 'Y'};
inline constexpr uint16_t kReplayFormatVersion = 3;
// A ranked round's session: at most this many bytes of A-Z, a-z, 0-9, '_' and '-'.
inline constexpr size_t kMaxSessionBytes = 64;
inline constexpr size_t kReplayHeaderBytes = 24;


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

}  // namespace wv
