// The command line of the game: print or check a score code without starting the game.
//   wynball --score-code NAME SCORE        prints the 16 letters (exit 0)
//   wynball --check-code NAME SCORE CODE   prints "valid" (exit 0) or "invalid" (exit 1)
//   wynball --verify FILE                  replays a recording headless: one line, exit 0/1/2
//   wynball --replay FILE                  not handled here: the game starts and plays it
//   wynball --help | --version             exit 0
// A malformed call (a name the game cannot make, a score outside 32 bits, a wrong count or an
// unknown option) prints a line saying which argument is wrong and why, then the usage line, to
// err and returns 2; so does output that cannot be written. With no arguments nothing is
// handled (handled = false) and the game starts.
#pragma once
#include <ostream>
#include <string>

namespace wv {

// `wynball --verify FILE`: prints one line to out (or a message to err); 0 valid, 1 invalid,
// 2 not a readable replay.
int RunVerifyCli(const std::string& path, std::ostream& out, std::ostream& err);

int RunScoreCodeCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool& handled);

}  // namespace wv
