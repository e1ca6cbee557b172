// The hall of fame's requests and answers, apart from the network: the HTTP server hands each
// complete request to Handle and sends back what it returns. Handle may be called from many
// threads at once.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hof/store.h"

namespace wv::hof {

// Every per-address limit counts by visitor: an IPv4 address, or an IPv6 /64 (AddressKey).
struct TServiceOptions {
  int64_t SessionWindowMs = 30 * 60 * 1000;  // how long after its start a session's round is taken
  size_t MaxUpload = 1 << 20;                 // bytes of a recording
  int VerifyThreads = 2;                      // recordings verified at once
  int MaxWaiting = 64;                        // recordings waiting for a verifier before 503
  int QueuePerAddress = 4;                    // recordings of one address verified or waiting; 0: no limit
  int64_t VerifyShareMs = 10000;              // verifier time per address and minute; 0: no limit
  double RatePerMinute = 30;                  // uploads and sessions per address; 0: no limit
  double RateBurst = 20;
  double ReadRatePerMinute = 600;             // pages, lists and recordings per address; 0: no limit
  double ReadBurst = 120;
  int64_t CountCacheMs = 2000;                // how long a board's count is reused
  std::string PlayDir;  // the browser version's folder, served at /play/; empty: none
};

// The verifiers: at most `threads` recordings are replayed at once and at most `maxWaiting` wait;
// one address has at most `perKey` of them verified or waiting. A free verifier goes to the
// waiting address of highest priority (the one that has used the verifier least of late), among
// equals in turn (round robin): one address with many or costly recordings does not hold up
// another's one.
class TVerifierGate {
 public:
  enum class TAdmit : uint8_t { Go, Busy, TooMany };
  TVerifierGate(int threads, int maxWaiting, int perKey, std::function<double(const std::string&)> priority = {})
      : threads_(threads), maxWaiting_(maxWaiting), perKey_(perKey), priority_(std::move(priority)) {}
  // Blocks until a verifier is free for this address (Go), or refuses at once.
  TAdmit Enter(const std::string& key);
  void Leave(const std::string& key);
  int Waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
  }

 private:
  struct TTicket {
    bool Granted = false;
  };
  std::mutex mutex_;
  std::condition_variable changed_;
  int threads_, maxWaiting_, perKey_;
  int running_ = 0, waiting_ = 0;
  std::map<std::string, int> inFlight_;
  std::map<std::string, std::deque<TTicket*>> queues_;
  std::deque<std::string> turn_;  // addresses with waiting recordings, in the order they are served
  std::function<double(const std::string&)> priority_;
};

struct TRequest {
  std::string Method, Target, ContentType, Body;
  std::string Peer;  // the visitor's address (behind a trusted proxy: the one it forwarded for)
  std::string AcceptEncoding;  // the header, as sent
  std::string IfNoneMatch;     // the header, as sent: the validators the browser holds
};

struct TResponse {
  int Status = 200;
  std::string ContentType;
  std::string Body;
  std::vector<std::pair<std::string, std::string>> Headers;
  // For the log: milliseconds the verifier spent on the request, and a refusal's reason or a
  // database error (empty: nothing to say beyond the request's line).
  int64_t VerifyMillis = 0;
  std::string Note;
};

class THallOfFame {
 public:
  THallOfFame(TStore& store, TServiceOptions options);
  TResponse Handle(const TRequest& request);
  const TServiceOptions& Options() const { return options_; }

 private:
  // Token buckets per address: tokens refill at `perMinute` up to `burst`; a take may overdraw
  // (the verifier's time is charged after the fact).
  class TBuckets {
   public:
    TBuckets(double perMinute, double burst) : perMinute_(perMinute), burst_(burst) {}
    // Seconds until `need` tokens are there; 0: they are, and `take` are taken.
    int64_t Take(const std::string& key, double need, double take);
    void Charge(const std::string& key, double tokens);
    // The tokens an address has now (a full bucket for one not seen).
    double Level(const std::string& key);

   private:
    struct TBucket {
      double Tokens = 0;
      int64_t LastMs = 0;
    };
    TBucket& Refilled(const std::string& key, int64_t now);
    double perMinute_, burst_;
    std::mutex mutex_;
    std::map<std::string, TBucket> buckets_;
  };

  TResponse Route(const TRequest& request, const std::string& key);
  TResponse PostReplay(const TRequest& request, const std::string& key);
  TResponse PostSession(const TRequest& request, const std::string& key);
  TResponse GetScores(const std::map<std::string, std::string>& query);
  TResponse GetRow(int64_t id);
  TResponse GetWatch(int64_t id);
  TResponse GetReplay(int64_t id);
  TResponse GetPage(const std::map<std::string, std::string>& query, int status = 200,
                    const std::string& notice = "", bool error = false);
  TResponse PostForm(const TRequest& request, const std::string& key);
  TResponse GetPlayFile(const std::string& path, bool gzip, const std::string& ifNoneMatch);
  int64_t Count(const std::string& board, int64_t sinceMs);
  TResponse Limited(int64_t wait, bool page);

  enum class TSubmitKind : uint8_t { Created, Duplicate, NotARecording, Refused, Busy, TooLarge, Limited };
  struct TSubmitted {
    TSubmitKind Kind = TSubmitKind::Refused;
    std::string Message;
    TStoredRow Row;
    int64_t VerifyMillis = 0;
    int64_t RetryAfter = 0;
  };
  TSubmitted Submit(const std::string& bytes, const std::string& key);

  TStore& store_;
  TServiceOptions options_;
  TVerifierGate gate_;
  TBuckets posts_, reads_, verifier_;
  // Recordings the verifier refused lately (their file digest, row included: a round is refused
  // for its row too): sent again, they are refused without a replay.
  std::mutex refusedMutex_;
  std::map<std::string, std::string> refused_;
  std::deque<std::string> refusedOrder_;
  std::mutex countMutex_;
  std::map<std::pair<std::string, int64_t>, std::pair<int64_t, int64_t>> counts_;  // -> (count, fetched at)
};

// RFC 3339 in UTC ("2026-12-12T22:53:02Z").
std::string Rfc3339(int64_t ms);
// The first millisecond of today and of this week (Monday), local time.
int64_t StartOfToday(int64_t nowMs);
int64_t StartOfWeek(int64_t nowMs);
// Text for HTML: markup characters as references, control characters as their visible symbols.
std::string EscapeHtml(const std::string& utf8);

}  // namespace wv::hof
