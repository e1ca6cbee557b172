/*
 * Runs the command-line submission. It takes the server address from the argument or the config
 * file, reads and decodes the recording locally, posts it once, and turns the parsed verdict into
 * one line of text and an exit status. TakeServerOption separately strips a leading --hall-of-fame
 * option from argv before the rest is used to start the game.
 */
#include "halloffame/cli.h"

#include <cstring>

#include "common/files.h"
#include "halloffame/answers.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"

namespace wv::halloffame {

namespace {

constexpr size_t kMaxFileBytes = 16 << 20;
constexpr const char* kUsage = "usage: wynball --submit FILE [URL]";

std::string BoardText(const std::string& board) {
  return board == "ranked" ? "the ranked board" : "the board of free (unranked) rounds";
}

// Turns a reason into ": reason", or into nothing when the server gave none, so that messages end
// cleanly.
std::string Because(const std::string& reason) { return reason.empty() ? "" : ": " + reason; }

// If writing to out fails, for example on a closed pipe, any status becomes kSubmitUnusable with a
// note on err, so a result that was never printed is not reported as success.
int Finish(std::ostream& out, std::ostream& err, int status) {
  out.flush();
  if (out) return status;
  err << "wynball: cannot write the output\n";
  return kSubmitUnusable;
}

}  // namespace

int RunSubmitCli(const std::vector<std::string>& args, const std::string& configPath, std::ostream& out,
                 std::ostream& err, const TTransport& transport) {
  if (args.empty() || args.size() > 2) {
    err << "wynball: --submit expects FILE and optionally URL\n" << kUsage << '\n';
    return kSubmitUnusable;
  }
  const std::string& file = args[0];
  std::string url;
  std::string why;
  if (args.size() == 2) {
    // An address given on the command line takes precedence, and the config file is then not read
    // at all.
    url = NormaliseServerUrl(args[1], why);
    if (url.empty()) {
      err << "wynball: \"" << args[1] << "\" is no server address (it must start with http:// or https:// and name a host)\n";
      return kSubmitUnusable;
    }
  } else {
    const TSetting setting = ReadConfigFile(configPath);
    // A config file whose address is unusable stops the run; the run does not fall back to having
    // no server.
    if (!setting.Error.empty()) {
      err << "wynball: the server address in " << configPath << " is not usable\n";
      return kSubmitUnusable;
    }
    url = setting.Url;
    if (url.empty()) {
      err << "wynball: no hall-of-fame server: give its URL after FILE, or write it into "
          << (configPath.empty() ? ShownConfigFilePath() : configPath) << '\n'
          << kUsage << '\n';
      return kSubmitUnusable;
    }
  }

  // The file is checked here first: what is no recording with a name never goes out.
  std::vector<uint8_t> bytes;
  // Reads at most kMaxFileBytes. The checks below report, in this order, a missing file, a
  // non-regular file, and then any read error with its errno text.
  const TReadResult read = ReadRegularFile(file, kMaxFileBytes, bytes);
  if (!read.ok) {
    err << "wynball: " << file << ": "
        << (read.missing ? "no such file"
            : read.notRegular ? "not a regular file"
                              : "cannot be read (" + std::string(std::strerror(read.err)) + ")")
        << '\n';
    return kSubmitUnusable;
  }
  if (read.truncated) {
    // kMaxFileBytes >> 20 prints as 16; a larger file is not decoded at all.
    err << "wynball: " << file << ": larger than " << (kMaxFileBytes >> 20) << " MiB, not a recording\n";
    return kSubmitUnusable;
  }
  // Decoding locally means that an unreadable, damaged, older-format or other-rules file gets a
  // specific message before any network traffic.
  const TReplayReadResult replay = DecodeReplay(bytes.data(), bytes.size());
  const char* problem = nullptr;
  switch (replay.Error) {
    case TReplayError::None: break;
    case TReplayError::NotAReplay: problem = "not a recording of a round"; break;
    case TReplayError::CutShort: problem = "a recording that is cut short"; break;
    case TReplayError::Damaged: problem = "a damaged recording (its checksum fails)"; break;
    case TReplayError::OtherFormat: problem = "a recording of an older format, which proves nothing"; break;
    case TReplayError::OtherRules: problem = "recorded under other rules of the game"; break;
  }
  if (!problem && !replay.Replay.Row)
    problem = "a round without a name (only results that entered the highscore table can be submitted)";
  if (problem) {
    err << "wynball: " << file << ": " << problem << '\n';
    return kSubmitUnusable;
  }

  THttpRequest request;
  request.Url = url + "/api/replays";
  // The file's bytes are sent exactly as read; they are not re-encoded from the decoded replay.
  request.Body.assign(bytes.begin(), bytes.end());
  request.ConnectTimeoutMs = 10000;
  request.TotalTimeoutMs = 120000;
  // This makes a single attempt with a 10-second connect limit and a 2-minute total limit; this
  // path never retries.
  const THttpAnswer answer = transport(request, {});
  const TSubmitVerdict v = ParseSubmitAnswer(answer);
  // Name and Score stay empty and 0 unless the outcome is Created or Duplicate, which are the only
  // cases that print who.
  const std::string who = v.Name + ", " + std::to_string(v.Score) + " points";
  switch (v.Outcome) {
    case TSubmitOutcome::Created:
      out << "accepted: " << who << ", code " << v.Code << ": rank " << v.Rank << " on " << BoardText(v.Board)
          << '\n';
      return Finish(out, err, kSubmitAccepted);
    case TSubmitOutcome::Duplicate:
      out << "already submitted: " << who << ": rank " << v.Rank << " on " << BoardText(v.Board) << '\n';
      return Finish(out, err, kSubmitAccepted);
    case TSubmitOutcome::Refused:
      out << "refused" << Because(v.Reason) << '\n';
      return Finish(out, err, kSubmitRefused);
    case TSubmitOutcome::NotARecording:
      out << "refused: the server cannot read it as a recording" << Because(v.Reason) << '\n';
      return Finish(out, err, kSubmitRefused);
    case TSubmitOutcome::TooLarge:
      out << "refused: too large for the server" << Because(v.Reason) << '\n';
      return Finish(out, err, kSubmitRefused);
    // Outcomes that may succeed later go to err with kSubmitUnavailable, while the server's
    // decisions go to out through Finish.
    case TSubmitOutcome::RateLimited:
      err << "wynball: too many submissions from this address; try again"
          << (v.RetryAfterSeconds > 0 ? " in " + std::to_string(v.RetryAfterSeconds) + " s" : std::string(" later"))
          << '\n';
      return kSubmitUnavailable;
    case TSubmitOutcome::Busy:
      err << "wynball: the server is busy (HTTP " << v.Status << "); try again later\n";
      return kSubmitUnavailable;
    case TSubmitOutcome::Unreachable:
      // The transport's error text is made plain and capped at 200 characters before it is
      // printed.
      err << "wynball: " << url << " is not reachable: " << PlainText(answer.Error, 200) << '\n';
      return kSubmitUnavailable;
    case TSubmitOutcome::BadAnswer:
      break;
  }
  err << "wynball: unexpected answer from the server (HTTP " << v.Status << ")\n";
  return kSubmitUnavailable;
}

bool TakeServerOption(std::vector<char*>& args, std::string& url, bool& given, std::string& error) {
  given = false;
  // Only args[1] is checked, so the option counts only directly after the program name; otherwise
  // args stays untouched and the function returns true.
  if (args.size() < 2 || std::string_view(args[1]) != "--hall-of-fame") return true;
  given = true;
  if (args.size() < 3) {
    error = "--hall-of-fame erwartet die Adresse des Servers (http://… oder https://…)";
    return false;
  }
  std::string why;
  url = NormaliseServerUrl(args[2], why);
  if (url.empty()) {
    error = "--hall-of-fame \"" + std::string(args[2]) + "\": " + why;
    return false;
  }
  // Removes the option and its address together, keeping argv[0] and shifting the remaining
  // arguments down.
  args.erase(args.begin() + 1, args.begin() + 3);
  return true;
}

}  // namespace wv::halloffame
