// The game's side of the hall of fame: keeps a session ready for the next round, starts rounds
// ranked when one is, sends the recording of each confirmed result, and keeps the line the
// highscore view shows about it. Lives on the game's thread; the network is the client's worker.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "halloffame/client.h"

namespace wv::halloffame {

// Milliseconds of a steady clock that goes on while the computer sleeps.
using TSteadyMillis = std::function<int64_t()>;

class TLink {
 public:
  // url: the normalised server address. trace: write what happens to stderr (the end-to-end tests
  // read it). transport and now: the network and the clock, for tests.
  TLink(std::string url, bool trace, TTransport transport = HttpPost, TClientTimes times = {},
        TSteadyMillis now = {});
  ~TLink();

  // Takes in what the worker has finished. Call once per frame and key press; never waits.
  void Poll();
  // Asks for a session unless one is ready and fresh, or on its way. After a failed request the
  // next one waits kSessionRetryMs.
  void Prefetch();
  // The session for a round that starts now, when one is ready and fresh enough for a round to
  // be played and sent in its time; it is used up. Asks for the next one in any case.
  std::optional<TSessionGrant> TakeSession();
  // Sends a confirmed result's recording. localFile: where it is kept, named for the player.
  // With an outbox, a copy waits there until the server has decided on it.
  void Submit(const std::vector<uint8_t>& recording, const std::string& localFile);
  // The folder of recordings whose upload the server has not yet decided on (a server that was
  // away, a game closed during an upload): what lies there is sent again now, in the background,
  // and each is removed once the server has taken or refused it. Empty: no outbox.
  void UseOutbox(const std::string& dir);
  // Whether a session is ready for the next round (as far as the last Poll knows).
  bool SessionAtHand() const { return ready_.has_value(); }
  // The line about the last upload of this run (UTF-8); empty before the first one.
  const std::string& StatusLine() const { return status_; }
  // Ends the worker: an upload under way gets a few seconds. Called when the window has closed.
  void Close();

  // A session is handed to a round only while this much of its time is left (or half of it, for
  // a server with short sessions): a round, its name entry and the upload fit in it.
  static constexpr int64_t kRoundReserveMs = 10 * 60 * 1000;
  static constexpr int64_t kSessionRetryMs = 30 * 1000;

 private:
  void Trace(const std::string& line) const;
  bool Fresh(int64_t now) const;

  TSteadyMillis now_;
  bool trace_;
  std::unique_ptr<TClient> client_;
  std::optional<TSessionGrant> ready_;
  int64_t readyAt_ = 0;            // when the request for the ready session went out
  int64_t requestedAt_ = 0;
  uint64_t sessionTicket_ = 0;     // the session request on its way; 0: none
  int64_t lastFailure_ = INT64_MIN / 2;
  uint64_t submitTicket_ = 0;      // the upload whose answer the line is about
  std::string submitFile_;
  std::map<uint64_t, std::string> files_;  // every upload of this run: where its recording lies
  std::map<uint64_t, std::string> waiting_;  // uploads with a copy in the outbox: that copy
  std::string outbox_;
  std::string status_;
};

}  // namespace wv::halloffame
