/*
 * Answers the game's command-line calls before any window opens. RunScoreCodeCli switches on
 * argv[1], checks the argument count, then checks each argument through CheckName and ParseScore.
 * A bad call goes to Malformed, which writes the reason and the usage line to err and yields 2.
 * Score codes come from MakeScoreCode and are checked by plain string comparison, and --verify
 * hands the file to RunVerifyCli. Answers written to out pass through Finish, so a failed write
 * turns any status into 2; --replay only has its count checked, and handled is cleared so the
 * caller starts the game.
 */
#include "cli/commandline.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "halloffame/config.h"
#include "rules/replay_files.h"
#include "rules/verify.h"
#include "scorecode/scorecode.h"

#ifndef WYNBALL_VERSION
// Without a version from the build, --version prints "wynball unknown".
#define WYNBALL_VERSION "unknown"
#endif

namespace wv {
namespace {

constexpr const char* kUsageLine =
    "usage: wynball [--hall-of-fame URL] [--score-code NAME SCORE | --check-code NAME SCORE CODE |"
    " --replay FILE | --verify FILE | --submit FILE [URL] | --help | --version]";

// A score is a plain decimal int32: an optional minus sign and digits, nothing else. Returns
// what is wrong with the text, or an empty string.
std::string ParseScore(std::string_view text, int32_t& score) {
  if (text.empty()) return "ist leer";
  const char* first = text.data();
  const char* last = text.data() + text.size();
  // At most one leading minus is skipped; "-" alone then fails the check just below, and "--5"
  // fails the digit loop.
  if (*first == '-') ++first;
  if (first == last) return "ist keine ganze Zahl";
  // Only digits may follow the sign, so "+5", " 5" and "12a" get this precise message rather than
  // a generic one from the parser.
  for (const char* p = first; p != last; ++p)
    if (*p < '0' || *p > '9') return "ist keine ganze Zahl (nur Ziffern und ein führendes Minus)";
  // Parsing starts at the text's first character, sign included; "2147483648" is all digits but
  // overflows int32 and gets the range message.
  auto [end, ec] = std::from_chars(text.data(), last, score, 10);
  if (ec == std::errc::result_out_of_range) return "liegt außerhalb von 32 Bit (-2147483648 bis 2147483647)";
  if (ec != std::errc() || end != last) return "ist keine ganze Zahl";
  return {};
}

// A name as the game makes it: 4 to 16 capitals A to Z or spaces. Returns what is wrong.
std::string CheckName(std::string_view name) {
  // Characters are checked before the length, so "abc" reports its lowercase letters, not that it
  // has only three characters.
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || c == ' '))
      return "enthält andere Zeichen als Großbuchstaben A bis Z und Leerzeichen";
  // Example: "ABC" passes the character check and then gives "hat 3 Zeichen; ein Name hat 4 bis
  // 16".
  if (name.size() < 4 || name.size() > 16)
    return "hat " + std::to_string(name.size()) + " Zeichen; ein Name hat 4 bis 16";
  return {};
}

// Every malformed call ends here with status 2, whatever was wrong.
int Malformed(std::ostream& err, const std::string& what) {
  err << "wynball: " << what << '\n' << kUsageLine << '\n';
  return 2;
}

// The output went nowhere (a full disk, a closed pipe): the call failed.
int Finish(std::ostream& out, std::ostream& err, int status) {
  // Flushing first makes a buffered write that fails show up in the stream state tested on the
  // next line.
  out.flush();
  if (out) return status;
  err << "wynball: die Ausgabe kann nicht geschrieben werden\n";
  return 2;
}

}  // namespace

int RunVerifyCli(const std::string& path, std::ostream& out, std::ostream& err) {
  const TReplayReadResult read = ReadReplayFile(path);
  if (read.Error != TReplayError::None) {
    err << "wynball: " << path << ": " << read.Message << '\n';
    return 2;
  }
  const TVerifyResult result = VerifyReplay(read.Replay);
  out << VerifyLine(read.Replay, result) << '\n';
  return result.Valid ? 0 : 1;
}


int RunScoreCodeCli(int argc, char** argv, std::ostream& out, std::ostream& err, bool& handled) {
  // Any argument counts as handled; only --replay clears it again, and with no argument at all the
  // game starts.
  handled = argc > 1;
  if (!handled) return 0;

  const std::string_view option = argv[1];
  // --help or --version followed by extra arguments skip these branches and are rejected near the
  // end with their own message.
  if (option == "--help" && argc == 2) {
    out << kUsageLine << "\n"
        << "\n"
        << "Without arguments the game starts.\n"
        << "  --score-code NAME SCORE        print the score code of a highscore row\n"
        << "  --check-code NAME SCORE CODE   tell whether CODE belongs to NAME and SCORE\n"
        << "                                 (prints valid, exit 0, or invalid, exit 1)\n"
        << "  --replay FILE                  play a recorded round (.wvr) in the game window; Esc stops\n"
        << "  --verify FILE                  replay a recorded round without display or sound and print\n"
        << "                                 name, score, code and valid (exit 0) or invalid and what\n"
        << "                                 differs (exit 1); exit 2 for a file that is no readable replay\n"
        << "  --submit FILE [URL]            send a recorded result to a hall-of-fame server (URL, else the\n"
        << "                                 one in " << halloffame::ShownConfigFilePath() << ") and print what\n"
        << "                                 came of it: exit 0 on its board, 1 refused, 2 not sendable,\n"
        << "                                 3 no server reached (try again later)\n"
        << "  --hall-of-fame URL             play with this hall-of-fame server (before other options)\n"
        << "  --help                         show this text\n"
        << "  --version                      show the version\n"
        << "NAME is used exactly as given, as typed in the game (capitals and spaces).\n"
        << "Every round is recorded to replays/last.wvr beside the highscore file; a result that enters\n"
        << "the table is kept as replays/CODE.wvr once its name is confirmed.\n";
    return Finish(out, err, 0);
  }
  if (option == "--version" && argc == 2) {
    out << "wynball " WYNBALL_VERSION "\n";
    return Finish(out, err, 0);
  }
  if (option == "--score-code" || option == "--check-code") {
    const bool check = option == "--check-code";
    // argc includes the program name and the option: --score-code NAME SCORE makes 4, and the
    // message reports argc - 2 arguments.
    const int want = check ? 5 : 4;
    if (argc != want) {
      return Malformed(err, std::string(option) + " erwartet " + (check ? "NAME, SCORE und CODE" : "NAME und SCORE") +
                                " (" + std::to_string(want - 2) + " Argumente), nicht " + std::to_string(argc - 2));
    }
    if (const std::string why = CheckName(argv[2]); !why.empty())
      return Malformed(err, "NAME \"" + std::string(argv[2]) + "\" " + why);
    int32_t score = 0;
    if (const std::string why = ParseScore(argv[3], score); !why.empty())
      return Malformed(err, "SCORE \"" + std::string(argv[3]) + "\" " + why);
    std::string code;
    MakeScoreCode(argv[2], score, code);
    if (!check) {
      out << code << '\n';
      return Finish(out, err, 0);
    }
    // The code is compared byte for byte, so any difference in case or spacing prints invalid and
    // exits 1.
    const bool valid = code == std::string_view(argv[4]);
    out << (valid ? "valid" : "invalid") << '\n';
    return Finish(out, err, valid ? 0 : 1);
  }
  if (option == "--verify" || option == "--replay") {
    if (argc != 3) return Malformed(err, std::string(option) + " erwartet FILE (1 Argument), nicht " + std::to_string(argc - 2));
    if (option == "--replay") {
      // Status 0 with handled false tells the caller to start the game and play the recording.
      handled = false;  // the game starts and plays the recording
      return 0;
    }
    const int status = RunVerifyCli(argv[2], out, err);
    // Status 2 means the file could not be read and err already holds the message, so out is not
    // checked; 0 and 1 go through Finish.
    return status == 2 ? status : Finish(out, err, status);
  }
  if (option == "--help" || option == "--version")
    return Malformed(err, std::string(option) + " erwartet keine Argumente");
  return Malformed(err, "unbekannte Option \"" + std::string(option) + "\"");
}

}  // namespace wv
