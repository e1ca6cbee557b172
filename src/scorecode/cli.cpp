/*
 * Handles the command-line options that need no window: help, version, and making or checking a
 * score code. With no argument, RunScoreCodeCli leaves handled false and returns 0. With any
 * argument it sets handled and answers itself. Each option needs its exact argument count. Any
 * other form, or a score ParseScore rejects, prints the usage line to err and returns 2.
 */
#include "scorecode/cli.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "scorecode/scorecode.h"

#ifndef WYNBALL_VERSION
#define WYNBALL_VERSION "unknown"
#endif

namespace wv {
namespace {

constexpr const char* kUsageLine =
    "usage: wynball [--score-code NAME SCORE | --check-code NAME SCORE CODE | --help | --version]";

// A score is a plain decimal int32: an optional minus sign and digits, nothing else.
bool ParseScore(std::string_view text, int32_t& score) {
  if (text.empty()) return false;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // from_chars takes a leading minus but no plus sign or spaces and fails on values outside int32,
  // so "2147483648" is rejected; end == last rejects trailing text such as "12x".
  auto [end, ec] = std::from_chars(first, last, score, 10);
  return ec == std::errc() && end == last;
}

int Malformed(std::ostream& err) {
  err << kUsageLine << '\n';
  return 2;
}

}  // namespace

int RunScoreCodeCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool& handled) {
  handled = argc > 1;
  if (!handled) return 0;

  const std::string_view option = argv[1];
  if (option == "--help" && argc == 2) {
    out << kUsageLine << "\n"
        << "\n"
        << "Without arguments the game starts.\n"
        << "  --score-code NAME SCORE        print the score code of a highscore row\n"
        << "  --check-code NAME SCORE CODE   tell whether CODE belongs to NAME and SCORE\n"
        << "                                 (prints valid, exit 0, or invalid, exit 1)\n"
        << "  --help                         show this text\n"
        << "  --version                      show the version\n"
        << "NAME is used exactly as given, as typed in the game (capitals and spaces).\n";
    return 0;
  }
  if (option == "--version" && argc == 2) {
    out << "wynball " WYNBALL_VERSION "\n";
    return 0;
  }
  if (option == "--score-code" && argc == 4) {
    int32_t score = 0;
    if (!ParseScore(argv[3], score)) return Malformed(err);
    std::string code;
    // The name goes in byte for byte; MakeScoreCode pads names shorter than 16 characters itself.
    MakeScoreCode(argv[2], score, code);
    out << code << '\n';
    return 0;
  }
  if (option == "--check-code" && argc == 5) {
    int32_t score = 0;
    if (!ParseScore(argv[3], score)) return Malformed(err);
    std::string code;
    MakeScoreCode(argv[2], score, code);
    // The code is recomputed and compared exactly, so lower-case letters never match.
    const bool valid = code == std::string_view(argv[4]);
    out << (valid ? "valid" : "invalid") << '\n';
    return valid ? 0 : 1;
  }
  return Malformed(err);
}

}  // namespace wv
