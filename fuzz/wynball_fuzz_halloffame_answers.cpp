// Any bytes as the hall-of-fame server's answer (first two bytes: the status, the next byte: how
// long the Retry-After header is) and as the player's configuration file. Nothing may crash, and
// what reaches the screen or the terminal must be text: valid UTF-8 without control characters,
// within its length, 8-bit text the screen's code page can show, lines that fit their width.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "halloffame/answers.h"
#include "halloffame/config.h"
#include "halloffame/messages.h"
#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"

namespace {

using namespace wv::halloffame;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

// Valid UTF-8 without C0 or C1 control characters; at most maxChars characters.
void CheckPlain(const std::string& s, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    Check(c >= 0x20 && c != 0x7F, "a control character");
    size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    Check(c < 0x80 || c >= 0xC2, "a stray byte");
    Check(i + n <= s.size(), "a cut-off character");
    for (size_t k = 1; k < n; ++k) Check((static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80, "a broken sequence");
    if (n == 2) Check(!(c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0), "a C1 control character");
    i += n;
    ++chars;
  }
  Check(chars <= maxChars, "too long");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  THttpAnswer answer;
  answer.Status = long(data[0]) << 8 | data[1];
  const size_t retryLength = std::min<size_t>(data[2], size - 3);
  answer.RetryAfter.assign(reinterpret_cast<const char*>(data + 3), retryLength);
  answer.Body.assign(reinterpret_cast<const char*>(data + 3 + retryLength), size - 3 - retryLength);

  if (const auto grant = ParseSessionAnswer(answer)) {
    Check(!grant->Session.empty() && wv::ValidSessionName(grant->Session), "a session a recording cannot carry");
    Check(grant->ExpiresIn > 0, "a session without time");
    CheckPlain(grant->Created, 40);
  }
  const TSubmitVerdict verdict = ParseSubmitAnswer(answer);
  CheckPlain(verdict.Reason, 240);
  CheckPlain(verdict.Name, 64);
  CheckPlain(verdict.Code, 64);
  Check(verdict.RetryAfterSeconds >= 0 && verdict.RetryAfterSeconds <= 86400, "a wait out of range");
  if (verdict.Outcome == TSubmitOutcome::Created || verdict.Outcome == TSubmitOutcome::Duplicate)
    Check(verdict.Rank >= 1 && (verdict.Board == "ranked" || verdict.Board == "unranked"), "a row without a place");
  const std::string line = VerdictLine(verdict, "replays/X.wvr");
  CheckPlain(line, 1000);
  const std::string screen = Utf8ToCp1252(line);
  for (const char c : screen) Check(static_cast<unsigned char>(c) >= 0x20, "a control character on the screen");
  auto width = [](std::string_view t) { return int(t.size()) * 8; };
  for (const std::string& l : WrapText(screen, 590, 3, width))
    Check(width(l) <= 590, "a line wider than the screen");
  CheckPlain(PlainText(answer.Body, 50), 50);

  const TSetting setting = ParseConfigText(answer.Body, "hall-of-fame");
  if (!setting.Url.empty()) {
    Check(setting.Error.empty(), "an address and an error");
    std::string why;
    Check(NormaliseServerUrl(setting.Url, why) == setting.Url, "an address that changes when read again");
    Check(setting.Url.rfind("http://", 0) == 0 || setting.Url.rfind("https://", 0) == 0, "not http");
  }
  return 0;
}
