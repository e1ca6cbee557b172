// Arbitrary bytes for the replay reader and the verifier: as a whole file (magic, versions,
// lengths, checksum, packed data) and, since a checksum keeps nearly every changed file from
// getting further, as the unpacked contents directly. Whatever the reader accepts is verified;
// nothing may crash, overflow or run longer than the frames the input holds.
#include <cstddef>
#include <cstdint>

#include "replay/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const wv::TReplayReadResult file = wv::DecodeReplay(data, size);
  if (file.Error == wv::TReplayError::None) {
    const wv::TVerifyResult r = wv::VerifyReplay(file.Replay);
    (void)wv::VerifyLine(file.Replay, r);
  } else if (file.Message.empty() || file.Message.find('\n') != std::string::npos) {
    __builtin_trap();  // every refusal is one line
  }
  wv::TReplay contents;
  if (wv::DecodeReplayPayload(data, size, contents)) {
    const wv::TVerifyResult r = wv::VerifyReplay(contents);
    if (r.FramesRun > contents.States.size()) __builtin_trap();
    (void)wv::VerifyLine(contents, r);
    (void)wv::EncodeReplay(contents);
  }
  return 0;
}
