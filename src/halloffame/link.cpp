/*
 * Drives the game's side of the hall of fame through one TClient. Prefetch asks for a session, and
 * Poll takes in the client's finished results each frame, matching session answers to
 * sessionTicket_ and upload answers to their tickets. TakeSession hands a fresh session to a new
 * round and then prefetches the next one. Submit and UseOutbox start uploads, recording each
 * ticket's file in files_ and any outbox copy in waiting_. Poll deletes that copy once the
 * server's answer is final and settled. Close shuts the client, reports on stderr the uploads it
 * dropped, and takes in the last answers.
 */
#include "halloffame/link.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "common/clock.h"
#include "common/files.h"

#include "halloffame/messages.h"

namespace wv::halloffame {

// An empty now falls back to MillisSinceBoot, so tests can inject a clock while the game uses the
// steady one.
TLink::TLink(std::string url, bool trace, TTransport transport, TClientTimes times, TSteadyMillis now)
    : now_(now ? std::move(now) : TSteadyMillis(MillisSinceBoot)),
      trace_(trace),
      client_(std::make_unique<TClient>(std::move(url), std::move(transport), times)) {}

// Close returns at once when client_ is already gone, so an explicit Close before destruction
// causes no second shutdown.
TLink::~TLink() { Close(); }

void TLink::Trace(const std::string& line) const {
  if (!trace_) return;
  std::fprintf(stderr, "wynball: hof %s\n", line.c_str());
  std::fflush(stderr);
}

// Example: ExpiresIn 1800 s gives life 1,800,000 ms and reserve min(600,000, 900,000) = 600,000,
// so the session counts as fresh for 1,200,000 ms after readyAt_. With ExpiresIn 600 the reserve
// is half the life, 300,000 ms, which leaves 300,000 ms.
bool TLink::Fresh(int64_t now) const {
  if (!ready_) return false;
  const int64_t life = ready_->ExpiresIn * 1000;
  const int64_t reserve = std::min(kRoundReserveMs, life / 2);
  return now - readyAt_ + reserve < life;
}

void TLink::Poll() {
  if (!client_) return;
  for (TClientResult& r : client_->Poll()) {
    if (r.Kind == TClientResult::TKind::Session) {
      // A session answer whose ticket is not the one awaited is ignored; only the awaited one can
      // set ready_.
      if (r.Ticket != sessionTicket_) continue;
      sessionTicket_ = 0;
      if (auto grant = ParseSessionAnswer(r.Answer)) {
        ready_ = std::move(grant);
        // Its time began at the server after the request went out, however late it is taken in.
        readyAt_ = requestedAt_;
        Trace("session ready");
      } else {
        // Recording the failure time makes Prefetch wait kSessionRetryMs before asking again.
        lastFailure_ = now_();
        std::string line = "session failed ";
        line += std::to_string(r.Answer.Status);
        if (!r.Answer.Error.empty()) {
          line += ' ';
          line += PlainText(r.Answer.Error, 120);
        }
        Trace(line);
      }
      continue;
    }
    const TSubmitVerdict decided = ParseSubmitAnswer(r.Answer);
    // The outbox copy is removed only for a final answer that WorthRetrying rejects and that is
    // not BadAnswer. Retryable and unreadable answers leave the file for a later start.
    if (r.Final && !WorthRetrying(decided.Outcome) && decided.Outcome != TSubmitOutcome::BadAnswer) {
      // The server has decided: the copy in the outbox is done with.
      if (const auto it = waiting_.find(r.Ticket); it != waiting_.end()) {
        std::error_code ec;
        // A removal error lands in ec and is ignored; the entry is erased either way.
        std::filesystem::remove(FsPath(it->second), ec);
        waiting_.erase(it);
      }
    }
    // The outbox cleanup above runs for every upload, but the status line follows only the upload
    // in submitTicket_.
    if (r.Ticket != submitTicket_) continue;
    // A non-final result means the client will try again, so the line switches to the retrying
    // text.
    if (!r.Final) {
      status_ = PendingLine(true);
      Trace("submit retry " + std::to_string(r.Answer.Status) + " in " + std::to_string(r.RetryInMs) + " ms");
      Trace("status " + status_);
      continue;
    }
    const TSubmitVerdict& verdict = decided;
    status_ = VerdictLine(verdict, submitFile_);
    std::string line = "result " + std::to_string(verdict.Status);
    if (verdict.Outcome == TSubmitOutcome::Created || verdict.Outcome == TSubmitOutcome::Duplicate)
      line += " " + verdict.Board + " rank " + std::to_string(verdict.Rank);
    Trace(line);
    Trace("status " + status_);
  }
}

void TLink::Prefetch() {
  // At most one session request is on its way at a time.
  if (!client_ || sessionTicket_ != 0) return;
  const int64_t now = now_();
  if (Fresh(now)) return;
  if (now - lastFailure_ < kSessionRetryMs) return;
  // The stale grant is dropped before asking, so SessionAtHand reports false until the answer
  // arrives.
  ready_.reset();
  requestedAt_ = now;
  sessionTicket_ = client_->RequestSession();
}

std::optional<TSessionGrant> TLink::TakeSession() {
  Poll();
  std::optional<TSessionGrant> out;
  // ready_ is cleared even when it was not fresh, so a session serves at most one round.
  if (Fresh(now_())) out = std::move(ready_);
  ready_.reset();
  Trace(out ? "round ranked" : "round unranked");
  Prefetch();
  return out;
}

void TLink::Submit(const std::vector<uint8_t>& recording, const std::string& localFile) {
  if (!client_) return;
  std::string copy;
  // Without an outbox or a local file name, no copy is kept.
  if (!outbox_.empty() && !localFile.empty()) {
    try {
      std::filesystem::create_directories(FsPath(outbox_));
      // The copy is named after the last component of the local file's path.
      copy = JoinPath(outbox_, FsPath(localFile).filename().string());
      WriteFileAtomically(copy, recording);
    } catch (const std::exception& e) {
      // Without its copy the upload still goes; only a later retry is lost.
      Trace(std::string("outbox ") + e.what());
      copy.clear();
    }
  }
  // submitTicket_ moves to this upload, so the status line stops following any earlier one.
  submitTicket_ = client_->Submit(std::string(recording.begin(), recording.end()));
  submitFile_ = localFile;
  files_[submitTicket_] = localFile;
  if (!copy.empty()) waiting_[submitTicket_] = copy;
  status_ = PendingLine(false);
  Trace("submitting");
  Trace("status " + status_);
}

void TLink::UseOutbox(const std::string& dir) {
  outbox_ = dir;
  if (!client_ || dir.empty()) return;
  std::error_code ec;
  std::vector<std::string> found;
  // A missing or unreadable folder sets ec and yields no entries.
  for (const auto& entry : std::filesystem::directory_iterator(FsPath(dir), ec)) {
    if (entry.path().extension() == ".wvr" && entry.is_regular_file(ec)) found.push_back(entry.path().string());
  }
  // Sorting fixes the resubmission order, so the status line ends on the last path in sort order.
  std::sort(found.begin(), found.end());
  for (const std::string& path : found) {
    std::vector<uint8_t> bytes;
    // Files larger than 4 << 20 bytes, or unreadable ones, are skipped and left in the folder.
    const TReadResult read = ReadRegularFile(path, 4 << 20, bytes);
    if (!read.ok || read.truncated) continue;
    const std::string shown = "replays/" + FsPath(path).filename().string();
    submitTicket_ = client_->Submit(std::string(bytes.begin(), bytes.end()));
    submitFile_ = shown;
    files_[submitTicket_] = shown;
    waiting_[submitTicket_] = path;
    status_ = PendingLine(false);
    Trace("resubmitting " + shown);
  }
}

void TLink::Close() {
  if (!client_) return;
  // Close hands back the tickets of uploads that never finished.
  const std::vector<uint64_t> lost = client_->Close();
  for (const uint64_t ticket : lost) {
    const auto it = files_.find(ticket);
    if (it == files_.end()) continue;
    // The stderr notice adds the recording's place when it is known, and a further clause when an
    // outbox copy exists.
    std::string where = it->second.empty() ? "" : "; die Aufnahme liegt in " + it->second;
    if (waiting_.count(ticket)) where += " und wird beim n\xC3\xA4" "chsten Start nachgereicht";
    std::fprintf(stderr, "wynball: Ruhmeshalle: ein Ergebnis wurde nicht eingereicht%s\n", where.c_str());
  }
  // A last Poll takes in answers that completed during Close, so their outbox copies are removed
  // before client_ goes.
  Poll();
  client_.reset();
}

}  // namespace wv::halloffame
