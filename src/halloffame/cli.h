// The hall of fame on the command line: `--submit FILE [URL]` sends a recording, and
// `--hall-of-fame URL` names the server for the game started by the rest of the arguments.
#pragma once
#include <ostream>
#include <string>
#include <vector>

#include "halloffame/config.h"
#include "halloffame/http.h"

namespace wv::halloffame {

// Exit statuses of --submit.
enum TSubmitStatus : int {
  kSubmitAccepted = 0,     // on the board: a new row or one the server already had
  kSubmitRefused = 1,      // the server read it and refused it
  kSubmitUnusable = 2,     // wrong arguments, no server, or a file that is no recording with a name
  kSubmitUnavailable = 3,  // no answer, or busy, rate-limited or an unexpected answer: try later
};

// `wynball --submit FILE [URL]`: URL, or the configured server, is sent FILE; one line of English
// on out (or err) tells what came of it. configPath: where the setting is read when URL is not
// given.
int RunSubmitCli(const std::vector<std::string>& args, const std::string& configPath, std::ostream& out,
                 std::ostream& err, const TTransport& transport = HttpPost);

// Takes `--hall-of-fame URL` off the front of the arguments (argv[0] stays). Returns false with
// error set (German) when the option is there but its address is not usable. given: the option
// was there (url is then its address).
bool TakeServerOption(std::vector<char*>& args, std::string& url, bool& given, std::string& error);

}  // namespace wv::halloffame
