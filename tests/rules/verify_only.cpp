// The rules on their own: reads a recorded round and verifies it with nothing but the rules
// library, as `wynball --verify` does. Linking this program without the game's own library shows
// that the rules need neither SDL nor the media layer. Exit status as --verify's.
#include <iostream>

#include "rules/replay_files.h"
#include "rules/verify.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: wynball_rules_verify FILE\n";
    return 2;
  }
  const wv::TReplayReadResult read = wv::ReadReplayFile(argv[1]);
  if (read.Error != wv::TReplayError::None) {
    std::cerr << "wynball_rules_verify: " << argv[1] << ": " << read.Message << '\n';
    return 2;
  }
  const wv::TVerifyResult result = wv::VerifyReplay(read.Replay);
  std::cout << wv::VerifyLine(read.Replay, result) << '\n';
  return result.Valid ? 0 : 1;
}
