// The hall-of-fame client: one worker thread does every HTTP exchange with the server, and the
// game's thread hands it work and collects what came back without ever waiting on the network.
// Results go through a queue guarded by a mutex; the game polls it once per frame and key press.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "halloffame/answers.h"
#include "halloffame/http.h"

namespace wv::halloffame {

struct TClientTimes {
  long ConnectTimeoutMs = 5000;
  long SessionTimeoutMs = 10000;   // a session request, all in all
  long SubmitTimeoutMs = 60000;    // an upload: the server replays the whole round before it answers
  int SubmitAttempts = 4;          // an upload that found no server, or a busy one, is tried this often
  long RetryDelayMs = 5000;        // before the second attempt; doubled for each further one
  long MaxRetryDelayMs = 60000;    // and never longer than this, whatever Retry-After says
  long CloseGraceMs = 5000;        // how long closing waits for an upload still under way
};

struct TClientResult {
  enum class TKind : uint8_t { Session, Submit } Kind = TKind::Session;
  uint64_t Ticket = 0;
  THttpAnswer Answer;
  int Attempt = 1;     // uploads: the attempt this answer belongs to
  bool Final = true;   // uploads: false when another attempt follows (after RetryInMs)
  long RetryInMs = 0;
};

class TClient {
 public:
  // baseUrl: a normalised server address (config.h). transport: HttpPost unless a test gives one.
  explicit TClient(std::string baseUrl, TTransport transport = HttpPost, TClientTimes times = {});
  // Closes as Close() does.
  ~TClient();
  TClient(const TClient&) = delete;
  TClient& operator=(const TClient&) = delete;

  // Queue work; each returns the ticket its result will carry. Never blocks on the network.
  uint64_t RequestSession();
  uint64_t Submit(std::string recording);

  // The results that came in since the last call, in order. Never blocks on the network.
  std::vector<TClientResult> Poll();
#ifdef __EMSCRIPTEN__
  // In a browser page the answers come from the page's fetch (src/browser/client_web.cpp).
  void Answered(int request, THttpAnswer answer);
#endif

  // Stops the worker: a session request is abandoned at once; an upload under way, or waiting to
  // be sent, gets until CloseGraceMs from now. Returns the uploads that did not get through
  // (their tickets); their results are in Poll() as well.
  std::vector<uint64_t> Close();

  const std::string& BaseUrl() const { return baseUrl_; }

 private:
  struct TJob {
    TClientResult::TKind Kind;
    uint64_t Ticket;
    std::string Body;
    int Attempt = 1;
    std::chrono::steady_clock::time_point NotBefore;
  };
  void Work();

  std::string baseUrl_;
  TTransport transport_;
  TClientTimes times_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<TJob> jobs_;
  std::vector<TClientResult> results_;
  std::vector<uint64_t> undelivered_;
  uint64_t nextTicket_ = 1;
  bool closing_ = false;
  std::chrono::steady_clock::time_point closeDeadline_;
  std::thread worker_;
};

}  // namespace wv::halloffame
