// The hall-of-fame server's answers, read as the outside bytes they are: every function takes
// whatever came over the network and never throws for it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wv::halloffame {

// One HTTP exchange as the client saw it. Status 0: no answer (Error says why).
struct THttpAnswer {
  long Status = 0;
  std::string Body;        // at most kMaxAnswerBytes
  std::string RetryAfter;  // the Retry-After header, as sent
  std::string Error;       // the transport's reason when there was no answer (English, for logs)
  bool TimedOut = false;
};
inline constexpr size_t kMaxAnswerBytes = 64 * 1024;

// POST /api/sessions: 201 {"session","seed","created","expires_in"}.
struct TSessionGrant {
  std::string Session;    // a name a recording can carry
  uint32_t Seed = 0;
  std::string Created;    // the server's time of the session's start (RFC 3339), as sent
  int64_t ExpiresIn = 0;  // seconds after its start that the server takes the round
};
// The grant of a 201 answer whose fields are all there and sound; nullopt otherwise.
std::optional<TSessionGrant> ParseSessionAnswer(const THttpAnswer& answer);

enum class TSubmitOutcome : uint8_t {
  Created,       // 201: a new row
  Duplicate,     // 200: the same round came before; Row is the stored one
  Refused,       // 422: the server replayed or checked it and said no (Reason)
  NotARecording, // 400: the server could not read it as a recording
  TooLarge,      // 413
  RateLimited,   // 429: try again after RetryAfterSeconds
  Busy,          // 503: the server is overloaded or its database away; try again later
  Unreachable,   // no answer at all
  BadAnswer,     // an answer that is none of the above or not what the server sends
};

struct TSubmitVerdict {
  TSubmitOutcome Outcome = TSubmitOutcome::BadAnswer;
  long Status = 0;
  // Created and Duplicate: the row.
  std::string Board;  // "ranked" or "unranked"
  int64_t Rank = 0;
  int64_t Id = 0;
  std::string Name;   // plain text (see PlainText)
  int32_t Score = 0;
  std::string Code;
  // Otherwise: the server's reason (plain text, may be empty) and when to try again.
  std::string Reason;
  int64_t RetryAfterSeconds = 0;
};
// POST /api/replays.
TSubmitVerdict ParseSubmitAnswer(const THttpAnswer& answer);
// Whether the same upload may succeed when sent again later.
bool WorthRetrying(TSubmitOutcome outcome);
// Whether and when an upload goes again after the verdict on its attempt-th try (1 for the
// first) of `attempts`: the wait in milliseconds, or nothing when it does not go again (the
// verdict settles it, no attempt is left, or the game is closing). The wait is firstDelayMs,
// doubled with each further attempt (at most 2^10 times), or a longer Retry-After, and never
// more than maxDelayMs.
std::optional<long> SubmitRetryDelayMs(const TSubmitVerdict& verdict, int attempt, int attempts, long firstDelayMs,
                                       long maxDelayMs, bool closing);

// A text from the server made safe to show: valid UTF-8 only (anything else becomes U+FFFD),
// control characters and line breaks as spaces, runs of spaces as one, at most maxChars
// characters (cut with "…").
std::string PlainText(std::string_view utf8, size_t maxChars);

}  // namespace wv::halloffame
