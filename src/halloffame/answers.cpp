/*
 * Reads the hall-of-fame server's HTTP answers into typed results without throwing. JSON bodies
 * are parsed with exceptions off, each field is checked for type and range, and server text meant
 * for display passes through PlainText. ParseSubmitAnswer turns a status into an outcome, and
 * SubmitRetryDelayMs combines that outcome, the attempt count and any Retry-After value into a
 * wait.
 */
#include "halloffame/answers.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "rules/replay.h"
#include "rules/replay_cursor.h"
#include "rules/replay_files.h"
#include "rules/replay_format.h"
#include "rules/verify.h"

namespace wv::halloffame {

namespace {

using nlohmann::json;

constexpr size_t kMaxShownChars = 240;

// The body as a JSON object; nullopt for anything else.
std::optional<json> JsonObject(const std::string& body) {
  json j = json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// Gives the key's value as an int64 within [lo, hi]; a missing key, a non-integer (floats and
// strings included) or an out-of-range value gives nullopt.
std::optional<int64_t> Integer(const json& j, const char* key, int64_t lo, int64_t hi) {
  const auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  // Large non-negative numbers are held as unsigned; values above INT64_MAX are refused before the
  // cast, so they cannot wrap to negatives.
  if (it->is_number_unsigned()) {
    const uint64_t v = it->get<uint64_t>();
    if (v > uint64_t(INT64_MAX)) return std::nullopt;
    if (int64_t(v) < lo || int64_t(v) > hi) return std::nullopt;
    return int64_t(v);
  }
  if (it->is_number_integer()) {
    const int64_t v = it->get<int64_t>();
    if (v < lo || v > hi) return std::nullopt;
    return v;
  }
  return std::nullopt;
}

std::optional<std::string> String(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Seconds from a Retry-After header of whole seconds (a date is taken as "soon": 0).
int64_t RetryAfterSeconds(std::string_view header) {
  int64_t v = 0;
  bool digits = false;
  for (const char c : header) {
    // Blanks are skipped anywhere, and any other non-digit, as in an HTTP date, gives 0. The value
    // is capped as soon as it passes 86400, so it never overflows: "90000" reaches 90000 on its
    // fifth digit and returns 86400.
    if (c == ' ' || c == '\t') continue;
    if (c < '0' || c > '9') return 0;
    digits = true;
    v = v * 10 + (c - '0');
    if (v > 86400) return 86400;
  }
  return digits ? v : 0;
}

}  // namespace

std::string PlainText(std::string_view s, size_t maxChars) {
  std::string out;
  size_t chars = 0;
  // put adds and counts one character, but drops a space when the previous kept character was a
  // space or nothing has been kept yet.
  bool space = true;  // drops leading spaces and runs of them
  auto put = [&](std::string_view cp) {
    const bool isSpace = cp == " ";
    if (isSpace && space) return;
    space = isSpace;
    out += cp;
    ++chars;
  };
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  // Reading stops once maxChars + 1 characters are kept, which is enough to know that a cut is
  // needed.
  while (p < end && chars <= maxChars) {
    const unsigned char c = *p;
    if (c < 0x80) {
      put(c < 0x20 || c == 0x7F ? std::string_view(" ") : std::string_view(reinterpret_cast<const char*>(p), 1));
      ++p;
      continue;
    }
    // A well-formed, shortest-form sequence of 2 to 4 bytes for U+0080 .. U+10FFFF, no surrogates.
    size_t n = 0;
    uint32_t cp = 0;
    // Stray continuation bytes, lead bytes 0xC0 and 0xC1, and lead bytes from 0xF5 up keep n = 0,
    // so they count as invalid.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    bool ok = n > 0 && size_t(end - p) >= n;
    for (size_t i = 1; ok && i < n; ++i) {
      if ((p[i] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms (a 3-byte value under U+0800, a 4-byte one under U+10000), values
    // above U+10FFFF, and surrogates; 2-byte overlongs are already excluded by the lead-byte
    // range.
    if (ok && ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    // C1 control characters count as control characters.
    if (ok && cp >= 0x80 && cp < 0xA0) {
      put(" ");
      p += n;
      continue;
    }
    // Only the lead byte is replaced and skipped, and the next byte is read anew, so 0xE2 0x41
    // gives the replacement character followed by 'A'.
    if (!ok) {
      put("\xEF\xBF\xBD");
      ++p;
      continue;
    }
    put(std::string_view(reinterpret_cast<const char*>(p), n));
    p += n;
  }
  // Keeps maxChars - 1 characters so that the ellipsis makes maxChars. With maxChars 5, "abcdefg"
  // stops after "abcdef", is cut to "abcd" and becomes "abcd…".
  if (chars > maxChars) {
    // Back to maxChars - 1 characters, then the ellipsis.
    size_t keep = 0, counted = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      // Only lead bytes are counted, so a multi-byte character is either kept whole or dropped
      // whole.
      if ((static_cast<unsigned char>(out[i]) & 0xC0) != 0x80) {
        if (counted == maxChars - 1) break;
        ++counted;
      }
      keep = i + 1;
    }
    out.resize(keep);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    out += "\xE2\x80\xA6";
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::optional<TSessionGrant> ParseSessionAnswer(const THttpAnswer& answer) {
  // Both 200 and 201 are accepted; any other status, including 0 for no answer, gives nullopt.
  if (answer.Status != 201 && answer.Status != 200) return std::nullopt;
  const std::optional<json> j = JsonObject(answer.Body);
  if (!j) return std::nullopt;
  TSessionGrant grant;
  const auto session = String(*j, "session");
  // The seed must fit in a uint32 and the lifetime must lie between 1 second and 366 days. Created
  // is optional: it is empty when missing and capped at 40 characters.
  const auto seed = Integer(*j, "seed", 0, UINT32_MAX);
  const auto created = String(*j, "created");
  const auto expires = Integer(*j, "expires_in", 1, int64_t(366) * 24 * 3600);
  if (!session || session->empty() || !ValidSessionName(*session) || !seed || !expires) return std::nullopt;
  grant.Session = *session;
  grant.Seed = uint32_t(*seed);
  grant.Created = created ? PlainText(*created, 40) : std::string();
  grant.ExpiresIn = *expires;
  return grant;
}

bool WorthRetrying(TSubmitOutcome outcome) {
  return outcome == TSubmitOutcome::RateLimited || outcome == TSubmitOutcome::Busy ||
         outcome == TSubmitOutcome::Unreachable;
}

std::optional<long> SubmitRetryDelayMs(const TSubmitVerdict& verdict, int attempt, int attempts, long firstDelayMs,
                                       long maxDelayMs, bool closing) {
  if (!WorthRetrying(verdict.Outcome) || attempt >= attempts || closing) return std::nullopt;
  // With firstDelayMs 1000, attempt 1 waits 1000 ms, attempt 2 waits 2000 ms and attempt 3 waits
  // 4000 ms; from attempt 11 on, the shift stays at 10.
  long delay = firstDelayMs << std::clamp(attempt - 1, 0, 10);
  // Retry-After is at most a day (RetryAfterSeconds): in milliseconds it fits even a 32-bit long.
  if (verdict.RetryAfterSeconds > 0) delay = std::max(delay, long(verdict.RetryAfterSeconds) * 1000);
  return std::min(delay, maxDelayMs);
}

TSubmitVerdict ParseSubmitAnswer(const THttpAnswer& answer) {
  TSubmitVerdict v;
  v.Status = answer.Status;
  if (answer.Status == 0) {
    v.Outcome = TSubmitOutcome::Unreachable;
    return v;
  }
  const std::optional<json> j = JsonObject(answer.Body);
  if (answer.Status == 200 || answer.Status == 201) {
    // A success status whose body is not a complete, sound row keeps the default outcome,
    // BadAnswer.
    if (!j) return v;
    const auto board = String(*j, "board");
    const auto rank = Integer(*j, "rank", 1, INT64_MAX);
    const auto score = Integer(*j, "score", INT32_MIN, INT32_MAX);
    if (!board || (*board != "ranked" && *board != "unranked") || !rank || !score) return v;
    v.Outcome = answer.Status == 201 ? TSubmitOutcome::Created : TSubmitOutcome::Duplicate;
    v.Board = *board;
    v.Rank = *rank;
    v.Score = int32_t(*score);
    v.Id = Integer(*j, "id", 1, INT64_MAX).value_or(0);
    v.Name = PlainText(String(*j, "name").value_or(""), 64);
    v.Code = PlainText(String(*j, "code").value_or(""), 64);
    return v;
  }
  if (j) v.Reason = PlainText(String(*j, "error").value_or(""), kMaxShownChars);
  switch (answer.Status) {
    case 400: v.Outcome = TSubmitOutcome::NotARecording; break;
    case 413: v.Outcome = TSubmitOutcome::TooLarge; break;
    case 422: v.Outcome = TSubmitOutcome::Refused; break;
    case 429: v.Outcome = TSubmitOutcome::RateLimited; break;
    // The server overloaded, or a proxy in front of it without a server behind.
    case 502: case 503: case 504: v.Outcome = TSubmitOutcome::Busy; break;
    default: v.Outcome = TSubmitOutcome::BadAnswer; break;
  }
  // Retry-After is read only for RateLimited and Busy; a header of "120" gives 120 seconds.
  if (v.Outcome == TSubmitOutcome::RateLimited || v.Outcome == TSubmitOutcome::Busy)
    v.RetryAfterSeconds = RetryAfterSeconds(answer.RetryAfter);
  return v;
}

}  // namespace wv::halloffame
