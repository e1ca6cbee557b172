/*
 * Runs one background worker that sends queued session requests and recording uploads over the
 * given transport, while callers only touch a mutex-guarded queue. RequestSession and Submit
 * append jobs with rising tickets and wake the worker. Work takes the first due job in arrival
 * order, sends it without holding the lock, and puts the result into results_, which Poll swaps
 * out. An upload given a retry delay goes back into the queue with a later NotBefore. Close sets
 * closing_, drops queued session jobs, makes waiting uploads due at once, joins the worker and
 * returns the tickets of uploads that did not get through.
 */
#include "halloffame/client.h"

#include <algorithm>

namespace wv::halloffame {

using Clock = std::chrono::steady_clock;

TClient::TClient(std::string baseUrl, TTransport transport, TClientTimes times)
    : baseUrl_(std::move(baseUrl)), transport_(std::move(transport)), times_(times) {
  InitHttp();  // before the worker exists, as libcurl asks
  // The worker captures this; the destructor's Close joins it before any member is destroyed.
  worker_ = std::thread([this] { Work(); });
}

TClient::~TClient() { Close(); }

uint64_t TClient::RequestSession() {
  std::lock_guard lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  // Once closing has begun, a session ticket is still handed out, but no job is queued and no
  // result will ever carry it.
  if (closing_) return ticket;
  jobs_.push_back(TJob{TClientResult::TKind::Session, ticket, {}, 1, Clock::now()});
  wake_.notify_all();
  return ticket;
}

uint64_t TClient::Submit(std::string recording) {
  std::lock_guard lock(mutex_);
  const uint64_t ticket = nextTicket_++;
  if (closing_) {
    // An upload after Close is never sent: its ticket goes straight to the list Close returns, and
    // Poll never shows a result for it.
    undelivered_.push_back(ticket);
    return ticket;
  }
  jobs_.push_back(TJob{TClientResult::TKind::Submit, ticket, std::move(recording), 1, Clock::now()});
  wake_.notify_all();
  return ticket;
}

std::vector<TClientResult> TClient::Poll() {
  std::lock_guard lock(mutex_);
  std::vector<TClientResult> out;
  // Swapping hands over every result so far and leaves results_ empty, so each result is returned
  // by exactly one call.
  out.swap(results_);
  return out;
}

std::vector<uint64_t> TClient::Close() {
  {
    std::lock_guard lock(mutex_);
    // Only the first Close sets the deadline and trims the queue; a later call still wakes, joins
    // and returns the same list.
    if (!closing_) {
      closing_ = true;
      closeDeadline_ = Clock::now() + std::chrono::milliseconds(times_.CloseGraceMs);
      // Sessions are of no use any more; uploads waiting for a retry go now, once.
      jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(),
                                 [](const TJob& j) { return j.Kind == TClientResult::TKind::Session; }),
                  jobs_.end());
      for (TJob& j : jobs_) j.NotBefore = Clock::now();
    }
    wake_.notify_all();
  }
  // Joined outside the lock because the worker needs the mutex to finish; after the first join
  // joinable is false, so repeated calls do not block.
  if (worker_.joinable()) worker_.join();
  std::lock_guard lock(mutex_);
  return undelivered_;
}

void TClient::Work() {
  // The worker holds the mutex at all times except while the transport runs.
  std::unique_lock lock(mutex_);
  for (;;) {
    // Closing: what has not gone by the deadline stays unsent.
    if (closing_ && Clock::now() >= closeDeadline_) break;
    // The next job due, in the order they came.
    auto due = jobs_.end();
    // earliest stays at max when nothing is queued, which means waiting until notified rather than
    // until a time.
    Clock::time_point earliest = Clock::time_point::max();
    for (auto it = jobs_.begin(); it != jobs_.end(); ++it) {
      if (it->NotBefore <= Clock::now()) {
        due = it;
        break;
      }
      earliest = std::min(earliest, it->NotBefore);
    }
    if (due == jobs_.end()) {
      // While closing with nothing due, the worker stops once the queue is empty or the deadline
      // has passed; an upload due in 8 s with 5 s of grace makes the wait below end at the
      // deadline, and the loop then breaks.
      if (closing_ && (jobs_.empty() || Clock::now() >= closeDeadline_)) break;
      if (earliest == Clock::time_point::max()) wake_.wait(lock);
      else wake_.wait_until(lock, closing_ ? std::min(earliest, closeDeadline_) : earliest);
      continue;
    }
    // The job leaves the queue before sending, so Close's trimming no longer sees it; a retry puts
    // it back at the end.
    TJob job = std::move(*due);
    jobs_.erase(due);
    const bool session = job.Kind == TClientResult::TKind::Session;
    THttpRequest request;
    request.Url = baseUrl_ + (session ? "/api/sessions" : "/api/replays");
    request.ConnectTimeoutMs = times_.ConnectTimeoutMs;
    request.TotalTimeoutMs = session ? times_.SessionTimeoutMs : times_.SubmitTimeoutMs;
    request.Body = job.Body;
    // Unlocked during the exchange so that Poll, Submit and Close never wait on the network.
    lock.unlock();
    // Closing ends a session request at once and an upload at the close's deadline.
    auto aborted = [this, session] {
      // Takes the mutex only briefly, which is possible because the worker released it before
      // calling the transport.
      std::lock_guard l(mutex_);
      return closing_ && (session || Clock::now() >= closeDeadline_);
    };
    THttpAnswer answer = transport_(request, aborted);
    lock.lock();

    TClientResult result;
    result.Kind = job.Kind;
    result.Ticket = job.Ticket;
    result.Attempt = job.Attempt;
    if (!session) {
      const TSubmitVerdict verdict = ParseSubmitAnswer(answer);
      // A delay means another attempt: the result goes out with Final false, and the job returns
      // with the next attempt number and a later NotBefore.
      if (const std::optional<long> delay = SubmitRetryDelayMs(verdict, job.Attempt, times_.SubmitAttempts,
                                                               times_.RetryDelayMs, times_.MaxRetryDelayMs, closing_)) {
        result.Final = false;
        result.RetryInMs = *delay;
        job.Attempt += 1;
        job.NotBefore = Clock::now() + std::chrono::milliseconds(*delay);
        jobs_.push_back(std::move(job));
      } else if (verdict.Outcome != TSubmitOutcome::Created && verdict.Outcome != TSubmitOutcome::Duplicate &&
                 WorthRetrying(verdict.Outcome)) {
        // No further attempt although the failure was of a kind worth retrying, so this upload
        // counts as undelivered.
        undelivered_.push_back(job.Ticket);
      }
    }
    result.Answer = std::move(answer);
    // Session answers that arrive after closing began are dropped; upload results are kept even
    // then.
    if (!(session && closing_)) results_.push_back(std::move(result));
  }
  // Whatever is left was not sent in time.
  for (const TJob& j : jobs_)
    if (j.Kind == TClientResult::TKind::Submit) undelivered_.push_back(j.Ticket);
  jobs_.clear();
}

}  // namespace wv::halloffame
