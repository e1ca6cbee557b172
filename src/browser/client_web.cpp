// The hall-of-fame client in a browser page, in place of the desktop's worker thread with
// libcurl: each exchange is the page's own asynchronous fetch, so the game's thread never waits on
// the network. The work, its order, the attempts and delays of an upload and what Poll hands back
// are the desktop client's (halloffame/client.cpp); due retries are started from Poll, which the
// game calls once per frame and key press. A page served by the hall of fame reaches it on its
// own origin.
#include <emscripten.h>

#include <algorithm>
#include <map>

#include "halloffame/client.h"
#include "halloffame/http.h"

namespace wv::halloffame {
namespace {

using Clock = std::chrono::steady_clock;

// The exchanges under way: request number -> the client that sent it.
std::map<int, TClient*>& Pending() {
  static std::map<int, TClient*> pending;
  return pending;
}
int nextRequest = 1;

}  // namespace

// Starts a POST; the page calls wv_hof_answer with the request number when it is over.
EM_JS(void, wv_hof_fetch, (int request, const char* url, const uint8_t* body, size_t size, int timeoutMs), {
  const bytes = HEAPU8.slice(body, body + size);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  const done = (status, text, retryAfter, error) => {
    clearTimeout(timer);
    Module.ccall("wv_hof_answer", null, ["number", "number", "string", "string", "string", "number"],
                 [request, status, text, retryAfter, error, error === "timeout" ? 1 : 0]);
  };
  // keepalive lets an upload finish when the tab is closed right after it started (up to 64 KiB).
  fetch(UTF8ToString(url), {method: "POST", body: bytes, headers: {"Content-Type": "application/octet-stream"},
                            signal: controller.signal, keepalive: size < 60000, cache: "no-store"})
    .then((r) => r.text().then((t) => done(r.status, t.substring(0, 65536), r.headers.get("Retry-After") || "", "")))
    .catch((e) => done(0, "", "", controller.signal.aborted ? "timeout" : String(e && e.message || e)));
});

TClient::TClient(std::string baseUrl, TTransport transport, TClientTimes times)
    : baseUrl_(std::move(baseUrl)), transport_(std::move(transport)), times_(times) {}

TClient::~TClient() {
  Close();
  for (auto it = Pending().begin(); it != Pending().end();) it = it->second == this ? Pending().erase(it) : std::next(it);
}

uint64_t TClient::RequestSession() {
  const uint64_t ticket = nextTicket_++;
  if (closing_) return ticket;
  jobs_.push_back(TJob{TClientResult::TKind::Session, ticket, {}, 1, Clock::now()});
  Work();
  return ticket;
}

uint64_t TClient::Submit(std::string recording) {
  const uint64_t ticket = nextTicket_++;
  if (closing_) {
    undelivered_.push_back(ticket);
    return ticket;
  }
  jobs_.push_back(TJob{TClientResult::TKind::Submit, ticket, std::move(recording), 1, Clock::now()});
  Work();
  return ticket;
}

std::vector<TClientResult> TClient::Poll() {
  Work();
  std::vector<TClientResult> out;
  out.swap(results_);
  return out;
}

std::vector<uint64_t> TClient::Close() {
  // The page goes on after the game: uploads already sent finish on their own; those waiting
  // for a retry go now, once.
  if (!closing_) {
    closing_ = true;
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                               [](const TJob& j) { return j.Kind == TClientResult::TKind::Session; }),
                jobs_.end());
    for (TJob& j : jobs_) j.NotBefore = Clock::now();
    Work();
  }
  return undelivered_;
}

namespace {
// The job each request carries, until its answer comes.
struct TSent {
  TClientResult::TKind Kind;
  uint64_t Ticket;
  std::string Body;
  int Attempt;
};
std::map<int, TSent>& Sent() {
  static std::map<int, TSent> sent;
  return sent;
}
}  // namespace

// Sends every job that is due.
void TClient::Work() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->NotBefore > Clock::now()) {
      ++it;
      continue;
    }
    const bool session = it->Kind == TClientResult::TKind::Session;
    const std::string url = baseUrl_ + (session ? "/api/sessions" : "/api/replays");
    const int request = nextRequest++;
    Pending()[request] = this;
    Sent()[request] = TSent{it->Kind, it->Ticket, it->Body, it->Attempt};
    wv_hof_fetch(request, url.c_str(), reinterpret_cast<const uint8_t*>(it->Body.data()), it->Body.size(),
                 int(session ? times_.SessionTimeoutMs : times_.SubmitTimeoutMs));
    it = jobs_.erase(it);
  }
}

// The answer to a request: what the desktop's worker does after its transfer.
void TClient::Answered(int request, THttpAnswer answer) {
  auto sent = Sent().find(request);
  if (sent == Sent().end()) return;
  TSent job = std::move(sent->second);
  Sent().erase(sent);
  const bool session = job.Kind == TClientResult::TKind::Session;
  TClientResult result;
  result.Kind = job.Kind;
  result.Ticket = job.Ticket;
  result.Attempt = job.Attempt;
  if (!session) {
    const TSubmitVerdict verdict = ParseSubmitAnswer(answer);
    if (const std::optional<long> delay = SubmitRetryDelayMs(verdict, job.Attempt, times_.SubmitAttempts,
                                                             times_.RetryDelayMs, times_.MaxRetryDelayMs, closing_)) {
      result.Final = false;
      result.RetryInMs = *delay;
      jobs_.push_back(TJob{job.Kind, job.Ticket, std::move(job.Body), job.Attempt + 1,
                           Clock::now() + std::chrono::milliseconds(*delay)});
    } else if (verdict.Outcome != TSubmitOutcome::Created && verdict.Outcome != TSubmitOutcome::Duplicate &&
               WorthRetrying(verdict.Outcome)) {
      undelivered_.push_back(job.Ticket);
    }
  }
  result.Answer = std::move(answer);
  if (!(session && closing_)) results_.push_back(std::move(result));
}

// A browser has no libcurl: the page's fetch is the transport (see above). `--submit` is not a
// command of the page.
THttpAnswer HttpPost(const THttpRequest&, const std::function<bool()>&) {
  THttpAnswer answer;
  answer.Error = "no synchronous HTTP in a browser";
  return answer;
}
void InitHttp() {}

}  // namespace wv::halloffame

extern "C" EMSCRIPTEN_KEEPALIVE void wv_hof_answer(int request, int status, const char* body, const char* retryAfter,
                                                   const char* error, int timedOut) {
  using namespace wv::halloffame;
  auto it = Pending().find(request);
  if (it == Pending().end()) return;
  TClient* client = it->second;
  Pending().erase(it);
  THttpAnswer answer;
  answer.Status = status;
  answer.Body = body ? body : "";
  answer.RetryAfter = retryAfter ? retryAfter : "";
  answer.Error = error ? error : "";
  answer.TimedOut = timedOut != 0;
  client->Answered(request, std::move(answer));
}
