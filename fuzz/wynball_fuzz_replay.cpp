// Arbitrary bytes for the replay reader and the verifier: as a whole file (magic, versions,
// lengths, checksum, packed data) and, since a checksum keeps nearly every changed file from
// getting further, as the unpacked contents directly. Whatever the reader accepts is verified;
// nothing may crash, overflow or run longer than the frames the input holds, an invalid round
// always says why in one line, and a recording read back from its own file is the same recording.
#include <cstddef>
#include <cstdint>

#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"

namespace {

void Check(const wv::TReplay& replay) {
  const wv::TVerifyResult r = wv::VerifyReplay(replay);
  if (r.FramesRun > replay.States.size()) __builtin_trap();
  if (r.Valid != r.Reason.empty() || r.Reason.find('\n') != std::string::npos) __builtin_trap();
  (void)wv::VerifyLine(replay, r);
  const std::vector<uint8_t> file = wv::EncodeReplay(replay);
  const wv::TReplayReadResult again = wv::DecodeReplay(file.data(), file.size());
  if (again.Error != wv::TReplayError::None) __builtin_trap();
  if (wv::ReplayPayloadDigest(again.Replay) != wv::ReplayPayloadDigest(replay)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const wv::TReplayReadResult file = wv::DecodeReplay(data, size);
  if (file.Error == wv::TReplayError::None) {
    Check(file.Replay);
  } else if (file.Message.empty() || file.Message.find('\n') != std::string::npos) {
    __builtin_trap();  // every refusal is one line
  }
  wv::TReplay contents;
  if (wv::DecodeReplayPayload(data, size, contents)) Check(contents);
  return 0;
}
