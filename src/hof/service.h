// The hall of fame's requests and answers, apart from the network: the HTTP server hands each
// complete request to Handle and sends back what it returns. Handle may be called from many
// threads at once.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hof/store.h"

namespace wv::hof {

struct TServiceOptions {
  int64_t SessionWindowMs = 30 * 60 * 1000;  // how long after its start a session's round is taken
  size_t MaxUpload = 1 << 20;                 // bytes of a recording
  int VerifyThreads = 2;                      // recordings verified at once
  int MaxWaiting = 64;                        // recordings waiting for a verifier before 503
  double RatePerMinute = 30;                  // uploads and sessions per address; 0: no limit
  double RateBurst = 20;
  std::string PlayDir;  // the browser version's folder, served at /play/; empty: none
};

struct TRequest {
  std::string Method, Target, ContentType, Body, Peer;
  std::string AcceptEncoding;  // the header, as sent
  std::string IfNoneMatch;     // the header, as sent: the validators the browser holds
};

struct TResponse {
  int Status = 200;
  std::string ContentType;
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Headers;
};

class THallOfFame {
 public:
  THallOfFame(TStore& store, TServiceOptions options);
  TResponse Handle(const TRequest& request);
  const TServiceOptions& Options() const { return options_; }

 private:
  struct TBucket {
    double Tokens = 0;
    int64_t LastMs = 0;
  };
  // Seconds until the address may post again; 0: it may now (and a token is taken).
  int64_t RateLimited(const std::string& peer);
  TResponse PostReplay(const TRequest& request);
  TResponse PostSession(const TRequest& request);
  TResponse GetScores(const std::map<std::string, std::string>& query);
  TResponse GetReplay(int64_t id);
  TResponse GetPage(const std::map<std::string, std::string>& query, int status = 200,
                    const std::string& notice = "", bool error = false);
  TResponse PostForm(const TRequest& request);
  TResponse GetPlayFile(const std::string& path, bool gzip, const std::string& ifNoneMatch);

  enum class TSubmitKind : uint8_t { Created, Duplicate, NotARecording, Refused, Busy, TooLarge };
  struct TSubmitted {
    TSubmitKind Kind = TSubmitKind::Refused;
    std::string Message;
    TStoredRow Row;
  };
  TSubmitted Submit(const std::string& bytes);

  TStore& store_;
  TServiceOptions options_;
  std::mutex verifyMutex_;
  std::condition_variable verifyFree_;
  int verifying_ = 0, waiting_ = 0;
  std::mutex rateMutex_;
  std::map<std::string, TBucket> buckets_;
};

// RFC 3339 in UTC ("2026-12-12T22:53:02Z").
std::string Rfc3339(int64_t ms);
// The first millisecond of today and of this week (Monday), local time.
int64_t StartOfToday(int64_t nowMs);
int64_t StartOfWeek(int64_t nowMs);
// Text for HTML: markup characters as references, control characters as their visible symbols.
std::string EscapeHtml(const std::string& utf8);

}  // namespace wv::hof
