// The rules on their own: reads a recorded round and verifies it with nothing but the rules
// library, as `wynball --verify` does. Linking this program without the game's own library shows
// that the rules need neither SDL nor the media layer. Exit status as --verify's.
#include <iostream>

#include "replay/replay.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: wynball_rules_verify FILE\n";
    return 2;
  }
  return wv::RunVerifyCli(argv[1], std::cout, std::cerr);
}
