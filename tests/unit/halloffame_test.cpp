// The hall-of-fame client: where the server is set, how its answers are read, what the game says
// about them, the worker that keeps the network off the game's thread, and `--submit`.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <thread>

#include "halloffame/answers.h"
#include "halloffame/cli.h"
#include "halloffame/client.h"
#include "halloffame/config.h"
#include "halloffame/link.h"
#include "halloffame/messages.h"
#include "objects/highscore.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"
#include "shell/form.h"
#include "scratch.h"

#ifndef WYNBALL_TEST_DATA
#define WYNBALL_TEST_DATA "tests/unit/data"
#endif

namespace wv::halloffame {
namespace {

namespace fs = std::filesystem;

// Each instance makes its own scratch directory and deletes it, with everything under it, when it
// goes out of scope, so tests sharing this helper never see each other's files.
struct TScratch {
  fs::path Dir;
  TScratch() {
    Dir = test::MakeScratchDir("wynball-hof-client");
  }
  ~TScratch() {
    // The error_code overload of remove_all reports failure instead of throwing, which a
    // destructor must not do while a failed assertion is already unwinding the test.
    std::error_code ec;
    fs::remove_all(Dir, ec);
  }
  // Creates any missing parent folders first, so a name such as "cfg/hall-of-fame" works in an
  // empty directory; binary mode writes the text byte for byte, and the temporary stream is closed
  // at the end of the statement, so the file is complete before the path is returned.
  std::string Write(const std::string& name, const std::string& text) const {
    const fs::path p = Dir / name;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
};

// Builds a transport answer by hand; status 0 stands for "no connection", and only then is Error
// filled, because the command-line client quotes that text in its "not reachable" line.
THttpAnswer Answer(long status, std::string body, std::string retryAfter = "") {
  THttpAnswer a;
  a.Status = status;
  a.Body = std::move(body);
  a.RetryAfter = std::move(retryAfter);
  if (status == 0) a.Error = "Failed to connect";
  return a;
}

// --- where the server is set

TEST(HallOfFameConfig, PathFollowsXdgConfigHomeThenHome) {
  // The first argument is the XDG config home and the second is the home directory: an absolute
  // first argument wins with any trailing slash dropped, an empty or relative one falls back to
  // home plus ".config", and an empty or relative home yields "", meaning there is no place for
  // the file.
  EXPECT_EQ(ConfigFilePath("/cfg", "/home/anna"), "/cfg/wynball-vezozozi/hall-of-fame");
  EXPECT_EQ(ConfigFilePath("/cfg/", "/home/anna"), "/cfg/wynball-vezozozi/hall-of-fame");
  EXPECT_EQ(ConfigFilePath("", "/home/anna"), "/home/anna/.config/wynball-vezozozi/hall-of-fame");
  EXPECT_EQ(ConfigFilePath("relative/cfg", "/home/anna"), "/home/anna/.config/wynball-vezozozi/hall-of-fame");
  EXPECT_EQ(ConfigFilePath("", ""), "");
  EXPECT_EQ(ConfigFilePath("", "relative"), "");
}

// An empty expected output marks an address that is refused; accepted ones are trimmed, lose
// trailing slashes (even doubled ones) and get a lower-case scheme while the host keeps its case;
// refused are other schemes, a missing host, port 0 or above 65535, an empty or non-numeric port,
// spaces, a query, a fragment, non-ASCII host bytes and empty input.
TEST(HallOfFameConfig, ServerAddresses) {
  const struct {
    const char* in;
    const char* out;  // "" : refused
  } cases[] = {
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
      {"  https://hof.example.org/  ", "https://hof.example.org"},
      {"HTTPS://Hof.Example.org/wynball//", "https://Hof.Example.org/wynball"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"http://user@host", "http://user@host"},
      {"ftp://host", ""},
      {"host:8080", ""},
      {"http://", ""},
      {"http:///path", ""},
      {"http://host:0", ""},
      {"http://host:65536", ""},
      {"http://host:80x", ""},
      {"http://host:", ""},
      {"http://host/a b", ""},
      {"http://host/?q=1", ""},
      {"http://host/#top", ""},
      {"http://h\xC3\xB6st", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_EQ(NormaliseServerUrl(c.in, why), c.out) << c.in;
    // `*c.out != 0` is true for accepted cases, so this checks that the reason string is filled
    // exactly when the address is refused and stays empty when it is taken.
    EXPECT_EQ(why.empty(), *c.out != 0) << c.in << ": " << why;
  }
}

TEST(HallOfFameConfig, FileHoldsOneAddressBesideCommentsAndBlankLines) {
  // Only the first call has no comment or padding; the second shows that comment lines, blank
  // lines, surrounding spaces, a trailing slash and a CRLF ending all vanish before the single
  // address is kept.
  EXPECT_EQ(ParseConfigText("http://a.example\n", "f").Url, "http://a.example");
  EXPECT_EQ(ParseConfigText("# mine\n\n  https://b.example/  \r\n\n", "f").Url, "https://b.example");
  // A file with nothing but comments is not an error: both the URL and the error stay empty, so
  // the game simply runs without a server.
  const TSetting none = ParseConfigText("# nothing yet\n\n", "f");
  EXPECT_TRUE(none.Url.empty());
  EXPECT_TRUE(none.Error.empty());
  // A second address makes the whole file invalid rather than picking one, and the error names the
  // path passed as the second argument so the player knows which file to edit.
  const TSetting two = ParseConfigText("http://a.example\nhttp://b.example\n", "/x/hall-of-fame");
  EXPECT_TRUE(two.Url.empty());
  EXPECT_NE(two.Error.find("/x/hall-of-fame"), std::string::npos) << two.Error;
  EXPECT_NE(two.Error.find("mehr als eine Adresse"), std::string::npos) << two.Error;
  const TSetting bad = ParseConfigText("hof.example.org\n", "f");
  EXPECT_TRUE(bad.Url.empty());
  EXPECT_NE(bad.Error.find("http:// oder https://"), std::string::npos) << bad.Error;
}

TEST(HallOfFameConfig, FileOnDisk) {
  TScratch s;
  // A missing file counts as "no server set", not as an error, since most players will never
  // create it.
  EXPECT_EQ(ReadConfigFile((s.Dir / "missing/hall-of-fame").string()).Error, "");
  EXPECT_EQ(ReadConfigFile(s.Write("good", "http://127.0.0.1:9/\n")).Url, "http://127.0.0.1:9");
  fs::create_directories(s.Dir / "folder");
  const TSetting folder = ReadConfigFile((s.Dir / "folder").string());
  EXPECT_TRUE(folder.Url.empty());
  EXPECT_NE(folder.Error.find("keine Datei"), std::string::npos) << folder.Error;
  // 5000 bytes is over the size the reader accepts, even though every byte is a comment character;
  // the file is refused for its size before it is parsed.
  const TSetting big = ReadConfigFile(s.Write("big", std::string(5000, '#')));
  EXPECT_NE(big.Error.find("größer"), std::string::npos) << big.Error;
}

// --- the server's answers

TEST(HallOfFameAnswers, Sessions) {
  // The largest accepted seed is 4294967295, the top of an unsigned 32-bit range; the refused list
  // below probes one past it, negatives, fractions, wrong JSON types, a missing or empty or spaced
  // session name, a zero lifetime and bodies that are not complete JSON objects.
  const auto good = ParseSessionAnswer(
      Answer(201, R"({"session":"Ab_9-x","seed":4294967295,"created":"2026-12-13T03:00:00Z","expires_in":1800})"));
  ASSERT_TRUE(good);
  EXPECT_EQ(good->Session, "Ab_9-x");
  EXPECT_EQ(good->Seed, 4294967295u);
  EXPECT_EQ(good->ExpiresIn, 1800);
  const char* refused[] = {
      R"({"session":"a","seed":-1,"expires_in":1800})",
      R"({"session":"a","seed":4294967296,"expires_in":1800})",
      R"({"session":"a","seed":1.5,"expires_in":1800})",
      R"({"session":"a b","seed":1,"expires_in":1800})",
      R"({"session":"","seed":1,"expires_in":1800})",
      R"({"session":"a","seed":1,"expires_in":0})",
      R"({"session":"a","seed":"1","expires_in":1800})",
      R"({"seed":1,"expires_in":1800})",
      R"(["session","a"])",
      "<html>Bad Gateway</html>",
      "",
      R"({"session":"a","seed":1,"expires_in":1800)",
  };
  // Each body is sent with status 201, so these refusals come from the body alone.
  for (const char* body : refused) EXPECT_FALSE(ParseSessionAnswer(Answer(201, body))) << body;
  const std::string longName(65, 'a');
  // The lifetime of 9 seconds is valid, so only the 65-character session name is what makes this
  // answer unusable.
  EXPECT_FALSE(ParseSessionAnswer(Answer(201, R"({"session":")" + longName + R"(","seed":1,"expires_in":9})")));
  // A well-formed body still counts for nothing when the status is not a success code, and status
  // 0 (no connection) is refused too.
  EXPECT_FALSE(ParseSessionAnswer(Answer(429, R"({"session":"a","seed":1,"expires_in":1800})")));
  EXPECT_FALSE(ParseSessionAnswer(Answer(0, "")));
}

// Maps each status and body to an outcome: 201 is a new entry and 200 a repeat, but both need a
// board, a rank of at least 1 and valid JSON, or they become BadAnswer; a board name other than
// the known one is refused the same way.
TEST(HallOfFameAnswers, Uploads) {
  const std::string row = R"({"id":7,"board":"ranked","name":"HEXE","score":130,"code":"ABCDEFGHIJKLMNOP","rank":3})";
  const struct {
    long status;
    std::string body, retryAfter;
    TSubmitOutcome outcome;
    std::string reason;
    // Expected Retry-After in whole seconds: "12" gives 12, " 1 " is trimmed to 1, and the date
    // form is not understood and gives 0.
    int64_t retry;
  } cases[] = {
      {201, row, "", TSubmitOutcome::Created, "", 0},
      {200, row, "", TSubmitOutcome::Duplicate, "", 0},
      {201, R"({"board":"ranked","score":1})", "", TSubmitOutcome::BadAnswer, "", 0},
      {201, R"({"board":"other","score":1,"rank":1})", "", TSubmitOutcome::BadAnswer, "", 0},
      {201, R"({"board":"ranked","score":1,"rank":0})", "", TSubmitOutcome::BadAnswer, "", 0},
      {201, "not json", "", TSubmitOutcome::BadAnswer, "", 0},
      {422, R"({"error":"Die Sitzung dieser Runde ist abgelaufen."})", "", TSubmitOutcome::Refused,
       "Die Sitzung dieser Runde ist abgelaufen.", 0},
      {422, "<html>refused</html>", "", TSubmitOutcome::Refused, "", 0},
      {400, R"({"error":"Das ist keine Aufnahme."})", "", TSubmitOutcome::NotARecording, "Das ist keine Aufnahme.", 0},
      {413, R"({"error":"Zu groß."})", "", TSubmitOutcome::TooLarge, "Zu groß.", 0},
      {429, R"({"error":"Zu viele."})", "12", TSubmitOutcome::RateLimited, "Zu viele.", 12},
      {429, "", "Wed, 21 Oct 2026 07:28:00 GMT", TSubmitOutcome::RateLimited, "", 0},
      {503, "", " 1 ", TSubmitOutcome::Busy, "", 1},
      {502, "<html/>", "", TSubmitOutcome::Busy, "", 0},
      {0, "", "", TSubmitOutcome::Unreachable, "", 0},
      {500, R"({"error":"Interner Fehler."})", "", TSubmitOutcome::BadAnswer, "Interner Fehler.", 0},
      {302, "", "", TSubmitOutcome::BadAnswer, "", 0},
  };
  // For 422, 400, 413 and 429 the reason comes from the body's "error" field when the body is JSON
  // and is empty otherwise; 500 stays BadAnswer but keeps its reason, and 302 is not followed.
  for (const auto& c : cases) {
    const TSubmitVerdict v = ParseSubmitAnswer(Answer(c.status, c.body, c.retryAfter));
    EXPECT_EQ(int(v.Outcome), int(c.outcome)) << c.status << " " << c.body;
    EXPECT_EQ(v.Reason, c.reason) << c.status << " " << c.body;
    EXPECT_EQ(v.RetryAfterSeconds, c.retry) << c.status << " " << c.retryAfter;
  }
  // Only the 201 row is checked field by field; the table above compares outcome, reason and wait
  // alone.
  const TSubmitVerdict created = ParseSubmitAnswer(Answer(201, row));
  EXPECT_EQ(created.Board, "ranked");
  EXPECT_EQ(created.Rank, 3);
  EXPECT_EQ(created.Id, 7);
  EXPECT_EQ(created.Name, "HEXE");
  EXPECT_EQ(created.Score, 130);
  EXPECT_EQ(created.Code, "ABCDEFGHIJKLMNOP");
}

TEST(HallOfFameAnswers, AnUploadGoesAgainAfterAWaitThatGrowsUpToItsLimit) {
  // Builds a verdict with just the two fields the delay function reads.
  const auto verdict = [](TSubmitOutcome outcome, int64_t retryAfter) {
    TSubmitVerdict v;
    v.Outcome = outcome;
    v.RetryAfterSeconds = retryAfter;
    return v;
  };
  using O = TSubmitOutcome;
  const struct {
    const char* what;
    TSubmitVerdict verdict;
    // attempt counts from 1 and names the attempt that has just failed; attempts is the total
    // allowed, so attempt equal to attempts leaves no retry.
    int attempt, attempts;
    long first, max;
    bool closing;
    std::optional<long> delay;
  } cases[] = {
      {"first attempt", verdict(O::Busy, 0), 1, 4, 5000, 60000, false, 5000},
      {"doubled per attempt", verdict(O::Unreachable, 0), 3, 4, 5000, 60000, false, 20000},
      {"doubled at most 2^10 times", verdict(O::Busy, 0), 15, 20, 1, 1L << 20, false, 1024},
      {"a longer Retry-After wins", verdict(O::RateLimited, 30), 1, 4, 5000, 60000, false, 30000},
      {"a shorter Retry-After does not", verdict(O::RateLimited, 2), 2, 4, 5000, 60000, false, 10000},
      {"never beyond the limit", verdict(O::Busy, 0), 5, 10, 5000, 60000, false, 60000},
      {"nor for Retry-After", verdict(O::RateLimited, 86400), 1, 4, 5000, 60000, false, 60000},
      {"attempts used up", verdict(O::Busy, 0), 4, 4, 5000, 60000, false, std::nullopt},
      {"closing", verdict(O::Unreachable, 0), 1, 4, 5000, 60000, true, std::nullopt},
      {"refused", verdict(O::Refused, 30), 1, 4, 5000, 60000, false, std::nullopt},
      {"taken", verdict(O::Created, 0), 1, 4, 5000, 60000, false, std::nullopt},
      {"a strange answer", verdict(O::BadAnswer, 0), 1, 4, 5000, 60000, false, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SubmitRetryDelayMs(c.verdict, c.attempt, c.attempts, c.first, c.max, c.closing), c.delay) << c.what;
}

TEST(HallOfFameAnswers, PlainTextShowsNothingButText) {
  // Runs of spaces, tabs and line breaks collapse into single spaces and the ends are trimmed; the
  // escape control byte is dropped while the printable characters after it stay.
  EXPECT_EQ(PlainText("  Zu\tviele\r\n  Anfragen.\x1b[31m ", 100), "Zu viele Anfragen. [31m");
  // Malformed UTF-8 in the input is replaced in the output rather than passed on; the well-formed
  // character at the start is kept unchanged.
  EXPECT_EQ(PlainText("gro\xC3\x9F \xFF\xC3 \xED\xA0\x80 \xC2\x85!", 100),
            "gro\xC3\x9F \xEF\xBF\xBD\xEF\xBF\xBD \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD !");
  // The limit counts characters, and the closing mark of a cut takes one of them: ten letters fit
  // a limit of ten, eleven keep nine plus the mark, and four two-byte letters under a limit of
  // three keep two.
  EXPECT_EQ(PlainText("abcdefghij", 10), "abcdefghij");
  EXPECT_EQ(PlainText("abcdefghijk", 10), "abcdefghi\xE2\x80\xA6");
  EXPECT_EQ(PlainText("\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4", 3), "\xC3\xA4\xC3\xA4\xE2\x80\xA6");
}

// --- what the game says

TEST(HallOfFameMessages, GermanLinesForEveryAnswer) {
  // Every verdict defaults to the ranked board, rank 3 and 130 points, so each case changes only
  // what it tests.
  auto verdict = [](TSubmitOutcome o, long status, std::string reason = "") {
    TSubmitVerdict v;
    v.Outcome = o;
    v.Status = status;
    v.Reason = std::move(reason);
    v.Board = "ranked";
    v.Rank = 3;
    v.Name = "HEXE";
    v.Score = 130;
    return v;
  };
  // The unranked board gets its own wording, and a score of 1 checks the singular form of the
  // points word.
  TSubmitVerdict free = verdict(TSubmitOutcome::Created, 201);
  free.Board = "unranked";
  free.Score = 1;
  // Suffix expected on outcomes that may succeed later (rate limit, busy, unreachable, unexpected
  // answer): it names the kept recording and the --submit option; with no path, as at the call
  // after the table, the line ends after the main sentence.
  const std::string later = " \xE2\x80\x93 die Aufnahme liegt in replays/X.wvr und l\xC3\xA4sst sich mit --submit nachreichen.";
  const struct {
    TSubmitVerdict v;
    std::string line;
  } cases[] = {
      {verdict(TSubmitOutcome::Created, 201), "HEXE, 130 Punkte \xE2\x80\x93 Rang 3 der gewerteten Runden."},
      {free, "HEXE, 1 Punkt \xE2\x80\x93 Rang 3 der freien Runden (ohne Sitzung gespielt)."},
      {verdict(TSubmitOutcome::Duplicate, 200),
       "HEXE, 130 Punkte \xE2\x80\x93 schon eingereicht, Rang 3 der gewerteten Runden."},
      {verdict(TSubmitOutcome::Refused, 422, "Die Sitzung dieser Runde ist abgelaufen."),
       "Abgelehnt \xE2\x80\x93 Die Sitzung dieser Runde ist abgelaufen."},
      {verdict(TSubmitOutcome::Refused, 422), "Abgelehnt \xE2\x80\x93 der Server nennt keinen Grund (HTTP 422)."},
      {verdict(TSubmitOutcome::NotARecording, 400),
       "Abgelehnt \xE2\x80\x93 der Server kann die Aufnahme nicht lesen."},
      {verdict(TSubmitOutcome::TooLarge, 413, "Die Aufnahme ist zu gro\xC3\x9F"),
       "Abgelehnt \xE2\x80\x93 Die Aufnahme ist zu gro\xC3\x9F."},
      {verdict(TSubmitOutcome::RateLimited, 429), "Zu viele Einsendungen von hier" + later},
      {verdict(TSubmitOutcome::Busy, 503), "Der Server ist \xC3\xBC" "berlastet" + later},
      {verdict(TSubmitOutcome::Unreachable, 0), "Server nicht erreichbar" + later},
      {verdict(TSubmitOutcome::BadAnswer, 500), "Unerwartete Antwort des Servers (HTTP 500)" + later},
  };
  // Every line, final or pending, begins with the same "Ruhmeshalle: " prefix.
  for (const auto& c : cases) EXPECT_EQ(VerdictLine(c.v, "replays/X.wvr"), "Ruhmeshalle: " + c.line);
  EXPECT_EQ(VerdictLine(verdict(TSubmitOutcome::Unreachable, 0), ""), "Ruhmeshalle: Server nicht erreichbar.");
  // false is the first attempt; true is shown once a try has failed and another is planned.
  EXPECT_EQ(PendingLine(false), "Ruhmeshalle: Das Ergebnis wird eingereicht \xE2\x80\xA6");
  EXPECT_EQ(PendingLine(true), "Ruhmeshalle: Server nicht erreichbar, neuer Versuch folgt \xE2\x80\xA6");
}

TEST(HallOfFameMessages, ScreenTextIsWindows1252AndWrapped) {
  // Characters that have a Windows-1252 form become that single byte; characters outside the code
  // page and a broken trailing byte each turn into one '?'.
  EXPECT_EQ(Utf8ToCp1252("gr\xC3\xB6\xC3\x9F" "er \xE2\x80\x93 \xE2\x80\xA6 \xE2\x82\xAC \xE4\xB8\xAD \xF0\x9F\x98\x80 \xC3 x"),
            "gr\xF6\xDF" "er \x96 \x85 \x80 ? ? ? x");
  // A width function of 10 units per byte, so a line width of 100 holds exactly ten bytes.
  auto width = [](std::string_view t) { return int(t.size()) * 10; };
  using V = std::vector<std::string>;
  // "eins zwei" is 9 bytes or 90 units and fits; adding " drei" would make 140, so the line breaks
  // there.
  EXPECT_EQ(WrapText("eins zwei drei vier", 100, 3, width), (V{"eins zwei", "drei vier"}));
  // Extra and leading spaces are dropped while wrapping, so they never use up width.
  EXPECT_EQ(WrapText("  eins   zwei ", 100, 3, width), (V{"eins zwei"}));
  // A word wider than a line is broken where the line is full; cut short, it ends in "...".
  EXPECT_EQ(WrapText("Ruhmeshalle:abcdefghijkl x", 100, 3, width), (V{"Ruhmeshall", "e:abcdefgh", "ijkl x"}));
  // With only two lines allowed, the 40-character word fills the second line as far as its cut
  // mark lets it: six letters, a space and "..." make exactly ten bytes.
  EXPECT_EQ(WrapText("ab " + std::string(40, 'y'), 100, 2, width), (V{"ab", "yyyyyy ..."}));
  EXPECT_EQ(WrapText("aa bb cc dd ee ff gg", 50, 2, width), (V{"aa bb", "c ..."}));  // "cc ..." is too wide
  // Empty text gives no lines at all, not one empty line.
  EXPECT_EQ(WrapText("", 100, 3, width), V{});
}

// --- the worker and the game's side

// A server the test answers by hand: each request waits until the test gives its answer.
struct TFakeServer {
  // Guards every field here; the transport runs on the worker's thread while the test reads and
  // gives answers on its own.
  std::mutex m;
  std::condition_variable cv;
  // Each request's URL in arrival order, recorded before the request waits, so Requests() counts
  // requests that are still open.
  std::vector<std::string> urls;
  std::vector<THttpAnswer> answers;  // handed out in order
  bool hang = false;                 // requests wait until aborted

  TTransport Transport() {
    // The worker calls this and blocks inside it; the lock is released during each wait so the
    // test can push answers meanwhile.
    return [this](const THttpRequest& r, const std::function<bool()>& aborted) {
      std::unique_lock lock(m);
      urls.push_back(r.Url);
      cv.notify_all();
      for (;;) {
        // aborted is a callback, not a signal, so it is checked on each 5 ms wake-up; an aborted
        // request returns status 0 with "aborted" as its error.
        if (aborted && aborted()) return THttpAnswer{0, "", "", "aborted", false};
        // With hang set, queued answers are never taken, so only an abort ends the request.
        if (!hang && !answers.empty()) break;
        cv.wait_for(lock, std::chrono::milliseconds(5));
      }
      // The oldest answer is removed as it is handed out, so each given answer serves exactly one
      // request.
      THttpAnswer a = answers.front();
      answers.erase(answers.begin());
      return a;
    };
  }
  void Give(THttpAnswer a) {
    std::lock_guard lock(m);
    answers.push_back(std::move(a));
    // Wakes a waiting transport at once instead of after its 5 ms timeout, and wakes
    // WaitForRequests callers too.
    cv.notify_all();
  }
  size_t Requests() {
    std::lock_guard lock(m);
    return urls.size();
  }
  // Answers not yet taken; 0 means the worker has picked up the last one given, though the game
  // side may not have polled its result yet.
  size_t Unanswered() {
    std::lock_guard lock(m);
    return answers.size();
  }
  std::string Url(size_t i) {
    std::lock_guard lock(m);
    // An index past the recorded requests gives "", which then fails the comparison instead of
    // reading out of range.
    return i < urls.size() ? urls[i] : std::string();
  }
  void WaitForRequests(size_t n) {
    std::unique_lock lock(m);
    // Waits with no timeout; it relies on the notify the transport sends as each request arrives.
    cv.wait(lock, [&] { return urls.size() >= n; });
  }
};

// Polls until the link's line is the one wanted (the worker answers in its own time).
bool PollUntil(TLink& link, const std::function<bool()>& done) {
  // 2000 rounds of Poll and a 2 ms sleep allow at least four seconds; Poll is what moves the
  // worker's results to the game side, and a false return lets the caller's ASSERT fail instead of
  // the test hanging.
  for (int i = 0; i < 2000; ++i) {
    link.Poll();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

// A session answer with a lifetime of 1800 seconds, used by the link tests below.
const char* kSession = R"({"session":"s1","seed":77,"created":"2026-12-13T03:00:00Z","expires_in":1800})";

TEST(HallOfFameLink, ARoundNeverWaitsForItsSession) {
  TFakeServer server;
  int64_t now = 0;
  // The last argument is the link's clock in milliseconds; the test moves `now` by hand so session
  // ages are exact.
  TLink link("http://hof.test", false, server.Transport(), {}, [&] { return now; });
  link.Prefetch();
  server.WaitForRequests(1);
  // The answer is not there when the round starts: the round is unranked, at once.
  EXPECT_FALSE(link.TakeSession());
  server.Give(Answer(201, kSession));
  // The session that came late is the next round's.
  ASSERT_TRUE(PollUntil(link, [&] { return server.Requests() >= 1; }));
  std::optional<TSessionGrant> got;
  // The clock moves 1 ms per try; each failed take is followed by a fresh answer, in case that
  // take started a new request which would otherwise wait forever.
  for (int i = 0; i < 2000 && !got; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    now += 1;
    link.Poll();
    // Taking it asks for the next one; give that one an answer too.
    got = link.TakeSession();
    if (!got) server.Give(Answer(201, kSession));
  }
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Session, "s1");
  EXPECT_EQ(got->Seed, 77u);
  // Session requests go to the server URL plus "/api/sessions".
  EXPECT_EQ(server.Url(0), "http://hof.test/api/sessions");
}

TEST(HallOfFameLink, AnOldSessionIsNotUsedAndAFailureWaitsBeforeAskingAgain) {
  TFakeServer server;
  int64_t now = 0;
  TLink link("http://hof.test", false, server.Transport(), {}, [&] { return now; });
  // The answer is queued before the request, so the worker gets it as soon as it asks.
  server.Give(Answer(201, kSession));
  link.Prefetch();
  server.WaitForRequests(1);
  ASSERT_TRUE(PollUntil(link, [&] { return server.Unanswered() == 0; }));
  // Gives the worker time to publish its result before the Poll that takes it in.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  link.Poll();
  // 30 minutes of life, 10 kept for the round: after 20 minutes in the menu it is too old.
  now += 20 * 60 * 1000;
  // Queued before the take, because refusing the old session starts a new request at once, as the
  // wait for two requests below shows.
  server.Give(Answer(0, ""));  // the next request finds no server
  EXPECT_FALSE(link.TakeSession());
  server.WaitForRequests(2);
  ASSERT_TRUE(PollUntil(link, [&] { return server.Unanswered() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  link.Poll();
  // Right after the failed request, Prefetch must not ask again until kSessionRetryMs has passed
  // on the link's clock.
  link.Prefetch();
  EXPECT_EQ(server.Requests(), 2u) << "asked again right after a failure";
  // Once the clock has moved by the full retry interval, the next Prefetch makes a third request.
  now += TLink::kSessionRetryMs;
  server.Give(Answer(201, kSession));
  link.Prefetch();
  server.WaitForRequests(3);
}

TEST(HallOfFameLink, ASessionsTimeCountsFromItsRequestNotFromWhenTheGameTookItIn) {
  TFakeServer server;
  int64_t now = 0;
  TLink link("http://hof.test", false, server.Transport(), {}, [&] { return now; });
  server.Give(Answer(201, kSession));
  link.Prefetch();
  server.WaitForRequests(1);
  while (server.Unanswered() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The menu ran no frame for 25 minutes: the answer is taken in only as the round starts.
  now += 25 * 60 * 1000;
  // Gives an answer for any new request the refusal starts, so the worker does not block on an
  // empty queue.
  server.Give(Answer(201, kSession));
  EXPECT_FALSE(link.TakeSession());
}

TEST(HallOfFameLink, AnUploadIsTriedAgainWhenTheServerIsBusyThenShowsItsRank) {
  TFakeServer server;
  TClientTimes times;
  // A 1 ms retry delay keeps the three attempts fast; the Retry-After of "0" on the first answer
  // adds no wait.
  times.RetryDelayMs = 1;
  TLink link("http://hof.test", false, server.Transport(), times);
  server.Give(Answer(503, R"({"error":"busy"})", "0"));
  server.Give(Answer(0, ""));
  server.Give(Answer(201, R"({"id":1,"board":"ranked","name":"HEXE","score":40,"code":"X","rank":2})"));
  // The bytes are the recording to upload; the path is only used in status lines that tell where
  // the recording lies.
  link.Submit({1, 2, 3}, "replays/X.wvr");
  // Right after Submit the line is the pending one, before any answer has been polled in.
  EXPECT_EQ(link.StatusLine(), PendingLine(false));
  ASSERT_TRUE(PollUntil(link, [&] { return link.StatusLine().find("Rang") != std::string::npos; }));
  EXPECT_EQ(link.StatusLine(), "Ruhmeshalle: HEXE, 40 Punkte \xE2\x80\x93 Rang 2 der gewerteten Runden.");
  EXPECT_EQ(server.Requests(), 3u);
  EXPECT_EQ(server.Url(2), "http://hof.test/api/replays");
}

TEST(HallOfFameLink, AnUploadThatNeverGetsThroughSaysWhereTheRecordingIs) {
  TFakeServer server;
  TClientTimes times;
  times.RetryDelayMs = 1;
  // Two attempts, both without a connection, exhaust the upload; the expected line is built with
  // the same parser and formatter, so only the behaviour, not the wording, is checked here.
  times.SubmitAttempts = 2;
  TLink link("http://hof.test", false, server.Transport(), times);
  server.Give(Answer(0, ""));
  server.Give(Answer(0, ""));
  link.Submit({1}, "replays/X.wvr");
  ASSERT_TRUE(PollUntil(link, [&] { return link.StatusLine() == VerdictLine(ParseSubmitAnswer(Answer(0, "")), "replays/X.wvr"); }));
  EXPECT_EQ(server.Requests(), 2u);
}

TEST(HallOfFameLink, AResultTheServerHasNotDecidedOnGoesAgainAtTheNextStart) {
  TScratch s;
  // The outbox holds copies of uploads without a final answer; each new link given this folder
  // sends them again.
  const std::string outbox = (s.Dir / "replays/unsent").string();
  TClientTimes once;
  once.SubmitAttempts = 1;
  // A 201 and a 422 are final, so the copy is removed; a 500 or no connection leaves it for a
  // later start.
  const std::string row = R"({"id":1,"board":"unranked","name":"HEXE","score":3,"code":"C","rank":5})";
  const struct {
    THttpAnswer later;  // the answer at the next start
    bool kept;          // the copy waits for yet another start
  } cases[] = {
      {Answer(201, row), false},
      {Answer(422, R"({"error":"Die Sitzung dieser Runde ist abgelaufen."})"), false},
      {Answer(500, ""), true},
      {Answer(0, ""), true},
  };
  for (const auto& c : cases) {
    // Empties the outbox so each case starts with only the copy its own first link leaves.
    std::filesystem::remove_all(outbox);
    {
      // The server is away when the name is confirmed.
      TFakeServer away;
      away.Give(Answer(0, ""));
      // A single attempt with no connection means this link gives up at once and leaves its copy
      // in the outbox.
      TLink link("http://hof.test", false, away.Transport(), once);
      link.UseOutbox(outbox);
      link.Submit({1, 2, 3}, "replays/CODE.wvr");
      ASSERT_TRUE(PollUntil(link, [&] { return link.StatusLine() != PendingLine(false); }));
    }
    // The copy keeps the recording's file name.
    ASSERT_TRUE(fs::exists(outbox + "/CODE.wvr"));
    TFakeServer back;
    back.Give(c.later);
    TLink link("http://hof.test", false, back.Transport(), once);
    link.UseOutbox(outbox);
    // No Submit is called: pointing the new link at the outbox is enough to send the waiting copy.
    ASSERT_TRUE(PollUntil(link, [&] { return link.StatusLine() != PendingLine(false); }));
    // The status line names the recording's own path, not the copy in the outbox.
    EXPECT_EQ(link.StatusLine(), VerdictLine(ParseSubmitAnswer(c.later), "replays/CODE.wvr"));
    EXPECT_EQ(back.Url(0), "http://hof.test/api/replays");
    EXPECT_EQ(fs::exists(outbox + "/CODE.wvr"), c.kept) << c.later.Status;
  }
}

TEST(HallOfFameClient, ClosingEndsAHangingUploadAfterItsGraceAndNamesIt) {
  TFakeServer server;
  // Every request hangs until aborted, so neither the session request nor the upload can finish by
  // itself.
  server.hang = true;
  TClientTimes times;
  // Close waits 50 ms for open work before aborting it.
  times.CloseGraceMs = 50;
  TClient client("http://hof.test", server.Transport(), times);
  client.RequestSession();
  const uint64_t upload = client.Submit("bytes");
  server.WaitForRequests(1);
  // Only the upload's id comes back; the session request that hung is not in the list.
  const std::vector<uint64_t> lost = client.Close();
  EXPECT_EQ(lost, std::vector<uint64_t>{upload});
  // After closing nothing more is queued.
  EXPECT_EQ(client.Submit("more") > upload, true);
}

// --- wynball --submit

TEST(HallOfFameCli, SubmitSaysWhatCameOfItWithItsStatus) {
  // A real recording from the test data, so the command passes its local checks and reaches the
  // transport.
  const std::string round = std::string(WYNBALL_TEST_DATA) + "/round.wvr";
  const std::string row = R"({"id":1,"board":"unranked","name":"ANNA","score":205,"code":"C","rank":4})";
  const struct {
    THttpAnswer answer;
    int status;
    std::string out, err;
  } cases[] = {
      {Answer(201, row), 0, "accepted: ANNA, 205 points, code C: rank 4 on the board of free (unranked) rounds\n", ""},
      {Answer(200, row), 0, "already submitted: ANNA, 205 points: rank 4 on the board of free (unranked) rounds\n", ""},
      {Answer(422, R"({"error":"Die Aufnahme ist ungültig: Uhr"})"), 1, "refused: Die Aufnahme ist ungültig: Uhr\n", ""},
      {Answer(400, R"({"error":"kaputt"})"), 1, "refused: the server cannot read it as a recording: kaputt\n", ""},
      {Answer(413, ""), 1, "refused: too large for the server\n", ""},
      {Answer(429, "", "30"), 3, "", "wynball: too many submissions from this address; try again in 30 s\n"},
      {Answer(503, ""), 3, "", "wynball: the server is busy (HTTP 503); try again later\n"},
      {Answer(0, ""), 3, "", "wynball: http://hof.test is not reachable: Failed to connect\n"},
      {Answer(500, ""), 3, "", "wynball: unexpected answer from the server (HTTP 500)\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    std::string url;
    // The URL carries a trailing slash that is dropped before "/api/replays" is appended; the
    // empty config path is not read because the URL is given.
    const int status = RunSubmitCli({round, "http://hof.test/"}, "", out, err,
                                    [&](const THttpRequest& r, const std::function<bool()>&) {
                                      url = r.Url;
                                      return c.answer;
                                    });
    EXPECT_EQ(status, c.status) << c.answer.Status;
    EXPECT_EQ(out.str(), c.out) << c.answer.Status;
    EXPECT_EQ(err.str(), c.err) << c.answer.Status;
    EXPECT_EQ(url, "http://hof.test/api/replays");
  }
}

TEST(HallOfFameCli, SubmitRefusesWhatCannotGoWithoutAskingTheServer) {
  TScratch s;
  const std::string round = std::string(WYNBALL_TEST_DATA) + "/round.wvr";
  // A config file naming a server, used by the cases that need no URL on the command line.
  const std::string config = s.Write("cfg/hall-of-fame", "http://configured.test\n");
  const struct {
    std::vector<std::string> args;
    std::string configPath, err;
  } cases[] = {
      {{}, "", "wynball: --submit expects FILE and optionally URL\nusage: wynball --submit FILE [URL]\n"},
      {{round, "http://a", "x"}, "", "wynball: --submit expects FILE and optionally URL\nusage: wynball --submit FILE [URL]\n"},
      {{round, "hof.test"}, "", "wynball: \"hof.test\" is no server address (it must start with http:// or https:// and name a host)\n"},
      {{round}, (s.Dir / "none").string(),
       "wynball: no hall-of-fame server: give its URL after FILE, or write it into " + (s.Dir / "none").string() +
           "\nusage: wynball --submit FILE [URL]\n"},
      {{(s.Dir / "missing.wvr").string()}, config, "wynball: " + (s.Dir / "missing.wvr").string() + ": no such file\n"},
      {{s.Write("junk.wvr", "hello")}, config, "wynball: " + (s.Dir / "junk.wvr").string() + ": not a recording of a round\n"},
      {{s.Dir.string()}, config, "wynball: " + s.Dir.string() + ": not a regular file\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out, err;
    bool asked = false;
    const int status = RunSubmitCli(c.args, c.configPath, out, err, [&](const THttpRequest&, const std::function<bool()>&) {
      asked = true;
      return THttpAnswer{};
    });
    EXPECT_EQ(status, 2) << c.err;
    EXPECT_EQ(err.str(), c.err);
    // None of these cases may reach the transport.
    EXPECT_FALSE(asked) << c.err;
  }
  // The configured server is the one asked when no URL is given.
  std::ostringstream out, err;
  std::string url;
  // With no URL argument the configured server is used; the answer is a failed connection, since
  // only the URL asked is checked.
  RunSubmitCli({round}, config, out, err, [&](const THttpRequest& r, const std::function<bool()>&) {
    url = r.Url;
    return Answer(0, "");
  });
  EXPECT_EQ(url, "http://configured.test/api/replays");
}

TEST(HallOfFameCli, ServerOptionComesOffTheArguments) {
  char prog[] = "wynball", opt[] = "--hall-of-fame", url[] = "http://h.test/", rest[] = "--version", bad[] = "h.test";
  // The option and its value are removed from the argument vector and the rest keeps its order, so
  // later option parsing never sees them.
  std::vector<char*> args{prog, opt, url, rest};
  std::string got, error;
  bool given = false;
  ASSERT_TRUE(TakeServerOption(args, got, given, error));
  EXPECT_TRUE(given);
  // The value is normalised as it is taken, losing its trailing slash.
  EXPECT_EQ(got, "http://h.test");
  EXPECT_EQ(args, (std::vector<char*>{prog, rest}));
  std::vector<char*> none{prog, rest};
  // Without the option the call succeeds and reports it as not given.
  ASSERT_TRUE(TakeServerOption(none, got, given, error));
  EXPECT_FALSE(given);
  std::vector<char*> broken{prog, opt, bad};
  // A value that is not an http or https address fails with the config reader's message; a missing
  // value after the option fails too.
  EXPECT_FALSE(TakeServerOption(broken, got, given, error));
  EXPECT_NE(error.find("http:// oder https://"), std::string::npos) << error;
  std::vector<char*> missing{prog, opt};
  EXPECT_FALSE(TakeServerOption(missing, got, given, error));
}

}  // namespace
}  // namespace wv::halloffame

// --- the game's window with a hall of fame (headless, its network a fake)

namespace wv {
namespace {

namespace fs = std::filesystem;

TEST(HallOfFameForm, ARankedRoundAfterAPausedOneRunsAndItsNamedResultIsSent) {
  halloffame::TScratch scratch;
  const fs::path old = fs::current_path();
  // The form writes its score table and recordings relative to the working directory, so it is
  // pointed at the scratch directory and restored afterwards.
  fs::current_path(scratch.Dir);
  // A table of rows with -1000 points: the round's 0 points enter it.
  THighscore table;
  // Every row scores -1000, so a round's 0 points is always enough to enter the table and be asked
  // for a name.
  for (THighscoreEntry& e : table.Entries) e.Score = -1000;
  const auto image = table.Serialize();
  scratch.Write("score.hsf", std::string(image.begin(), image.end()));

  std::mutex m;
  std::vector<std::string> uploads;
  uint32_t seed = 76;
  // Runs on the client's worker thread, hence the lock; session requests get seeds 77, 78 and so
  // on, each with the session name "s" plus its seed, and every other request is taken as an
  // upload whose body is kept.
  auto transport = [&](const halloffame::THttpRequest& r, const std::function<bool()>&) {
    std::lock_guard lock(m);
    if (r.Url == "http://hof.test/api/sessions") {
      const std::string n = std::to_string(++seed);
      return halloffame::Answer(201, R"({"session":"s)" + n + R"(","seed":)" + n + R"(,"expires_in":1800})");
    }
    uploads.push_back(r.Body);
    return halloffame::Answer(201, R"({"id":1,"board":"ranked","name":"HEXE","score":0,"code":"C","rank":1})");
  };
  // The form's own millisecond clock; frames below move it by 16 each.
  uint32_t now = 50000;
  {
    TFormOptions o;
    o.headless = true;
    o.sound = false;
    // The clock is the same variable the frames change, so the game's time moves only as the test
    // says.
    o.clock = [&] { return now; };
    o.seeded = true;
    o.seed = 3;
    o.hallOfFame = "http://hof.test";
    o.hallOfFameTransport = transport;
    TForm1 form(o);
    form.Load();
    form.DXTimer.Idle();
    // Waits up to about five seconds of polling for a session to be at hand, so the next round can
    // start ranked.
    auto waitForSession = [&] {
      for (int i = 0; i < 5000 && !form.HallOfFame->SessionAtHand(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        form.HallOfFame->Poll();
      }
      ASSERT_TRUE(form.HallOfFame->SessionAtHand());
    };
    // Sets whether Escape is held for the coming frames and runs up to n frames, stopping as soon
    // as the game leaves the playing state.
    auto frames = [&](int n, bool esc) {
      form.DXInput.KeyboardSource = [esc](TKeyFlags& k) { k[VK_ESCAPE] = esc; };
      for (int i = 0; i < n && form.GameState == gsPlaying; ++i) {
        now += 16;
        form.Timer.Poll();
        form.DXTimer.Idle();
      }
    };
    // A round ended while paused leaves the game paused.
    waitForSession();
    // Return starts the round; after 120 frames F4 is pressed, then frames with Escape held end
    // the round while it is paused.
    form.FormKeyDown(VK_RETURN);
    frames(120, false);
    form.FormKeyDown(VK_F4);
    frames(10, true);
    ASSERT_EQ(form.GameState, gsHighscore);
    for (char c : std::string("HEXE")) form.FormKeyDown(uint16_t(c));
    form.FormKeyDown(VK_RETURN);
    // After the name is confirmed the game stays paused with its timer off, as the round left it.
    ASSERT_TRUE(form.Paused);
    ASSERT_FALSE(form.Timer.Enabled());
    // The next round is ranked: a fresh game, not paused, its clock running.
    waitForSession();
    form.FormKeyDown(VK_RETURN);
    EXPECT_FALSE(form.Paused);
    EXPECT_TRUE(form.Timer.Enabled());
    frames(200, false);
    // After 200 frames the round clock must have fallen below 120, which shows the timer ran after
    // the paused round.
    EXPECT_LT(form.Clock, 120) << "the clock did not tick";
    frames(10, true);
    ASSERT_EQ(form.GameState, gsHighscore);
    for (char c : std::string("HEXE")) form.FormKeyDown(uint16_t(c));
    form.FormKeyDown(VK_RETURN);
    // Polls until the upload's answer shows a rank.
    for (int i = 0; i < 5000 && form.HallOfFame->StatusLine().find("Rang") == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      form.HallOfFame->Poll();
    }
    EXPECT_EQ(form.HallOfFame->StatusLine(), "Ruhmeshalle: HEXE, 0 Punkte \xE2\x80\x93 Rang 1 der gewerteten Runden.");
  }
  fs::current_path(old);
  // Both results went out, each exactly as kept beside the table, each ranked with its own
  // session and seed, and each proves its round.
  std::lock_guard lock(m);
  ASSERT_EQ(uploads.size(), 2u);
  std::vector<std::string> kept;
  // Compares what was sent with what was kept in replays, skipping last.wvr and anything that is
  // not a regular file, such as the unsent folder.
  for (const auto& entry : fs::directory_iterator(scratch.Dir / "replays")) {
    if (entry.path().filename() == "last.wvr" || !entry.is_regular_file()) continue;
    std::ifstream f(entry.path(), std::ios::binary);
    kept.emplace_back(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> sent = uploads;
  // Both lists are sorted, so only their contents are compared, not the order the uploads went out
  // in.
  std::sort(kept.begin(), kept.end());
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, kept);
  // The server took both: nothing waits to be sent again.
  EXPECT_TRUE(fs::is_empty(scratch.Dir / "replays/unsent"));
  // The first session answer carries seed 77 (from ++seed on 76), so the uploads, in order, must
  // carry 77 and then 78.
  uint32_t expectSeed = 77;
  for (const std::string& body : uploads) {
    // Each body is decoded as a recording; it must carry the name row and its own session, and
    // VerifyReplay must accept it as a valid round.
    const TReplayReadResult read = DecodeReplay(reinterpret_cast<const uint8_t*>(body.data()), body.size());
    ASSERT_EQ(read.Error, TReplayError::None) << read.Message;
    ASSERT_TRUE(read.Replay.Row);
    EXPECT_EQ(read.Replay.Row->Name, "HEXE");
    EXPECT_EQ(read.Replay.SessionSeed, expectSeed);
    EXPECT_EQ(read.Replay.Session, "s" + std::to_string(expectSeed));
    const TVerifyResult verified = VerifyReplay(read.Replay);
    EXPECT_TRUE(verified.Valid) << verified.Reason;
    expectSeed += 1;
  }
}

}  // namespace
}  // namespace wv
