#include "hof/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "hof/log.h"

namespace wv::hof {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

class TConnection;

// The open connections, per visitor. A connection is "waiting" while it waits for (the rest of)
// a request; it is busy while its request is handled and its answer written. When a new
// connection would pass a limit, the waiting connection that has waited longest (of the same
// visitor for the per-visitor limit) is dropped for it; busy connections are never dropped.
class TRegistry {
 public:
  TRegistry(size_t max, size_t perKey) : max_(max), perKey_(perKey) {}

  // The new connection's number, or 0 when there is no room; `victim` is set to a connection to
  // drop for it.
  uint64_t Admit(const std::string& key, bool unlimited, std::shared_ptr<TConnection>& victim) {
    std::lock_guard lock(mutex_);
    if (!unlimited && CountOf(key) >= perKey_ && !Pick(&key, victim)) return 0;
    if (live_ >= max_ && !victim && !Pick(nullptr, victim)) return 0;
    const uint64_t id = ++next_;
    entries_[id] = TEntry{{}, key, true, Clock::now(), false};
    ++live_;
    ++byKey_[key];
    return id;
  }
  void Attach(uint64_t id, const std::shared_ptr<TConnection>& c) {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(id); it != entries_.end()) it->second.Conn = c;
  }
  void SetWaiting(uint64_t id, bool waiting) {
    std::lock_guard lock(mutex_);
    if (auto it = entries_.find(id); it != entries_.end()) {
      it->second.Waiting = waiting;
      it->second.Since = Clock::now();
    }
  }
  void Remove(uint64_t id) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    if (it == entries_.end()) return;
    if (!it->second.Dropped) Forget(it->second.Key);
    entries_.erase(it);
  }
  size_t Open() {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }
  std::vector<std::shared_ptr<TConnection>> All() {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<TConnection>> out;
    for (auto& [id, e] : entries_)
      if (auto c = e.Conn.lock()) out.push_back(std::move(c));
    return out;
  }

 private:
  struct TEntry {
    std::weak_ptr<TConnection> Conn;
    std::string Key;
    bool Waiting = true;
    Clock::time_point Since;
    bool Dropped = false;  // chosen to make room: no longer counted
  };
  size_t CountOf(const std::string& key) const {
    auto it = byKey_.find(key);
    return it == byKey_.end() ? 0 : it->second;
  }
  void Forget(const std::string& key) {
    --live_;
    if (auto k = byKey_.find(key); k != byKey_.end() && --k->second == 0) byKey_.erase(k);
  }
  bool Pick(const std::string* key, std::shared_ptr<TConnection>& victim) {
    TEntry* best = nullptr;
    for (auto& [id, e] : entries_) {
      if (e.Dropped || !e.Waiting || (key && e.Key != *key) || e.Conn.expired()) continue;
      if (!best || e.Since < best->Since) best = &e;
    }
    if (!best) return false;
    victim = best->Conn.lock();
    if (!victim) return false;
    best->Dropped = true;
    Forget(best->Key);
    return true;
  }

  std::mutex mutex_;
  size_t max_, perKey_, live_ = 0;
  uint64_t next_ = 0;
  std::map<uint64_t, TEntry> entries_;
  std::map<std::string, size_t> byKey_;
};

struct TShared {
  THallOfFame& Service;
  const TServerOptions& Options;
  asio::thread_pool& Workers;
  TRegistry Registry;
  std::atomic<bool> Stopping{false};
  std::atomic<int> Handling{0};  // requests read and not yet answered
};

std::string ErrorBody(const std::string& message) {
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool Trusted(const TServerOptions& o, const std::string& address) {
  for (const TNetwork& n : o.TrustedProxies)
    if (InNetwork(address, n)) return true;
  return false;
}

template <typename F>
std::string Joined(const http::request<http::string_body>& req, F f) {
  std::string out;
  for (auto [it, end] = req.equal_range(f); it != end; ++it) {
    if (!out.empty()) out += ", ";
    out.append(it->value().data(), it->value().size());
  }
  return out;
}

class TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(tcp::socket socket, TShared& shared, uint64_t id, std::string peer)
      : socket_(std::move(socket)), timer_(socket_.get_executor()), shared_(shared), id_(id),
        peer_(std::move(peer)), proxy_(Trusted(shared.Options, peer_)) {}
  ~TConnection() { shared_.Registry.Remove(id_); }

  void Start() {
    asio::dispatch(socket_.get_executor(), beast::bind_front_handler(&TConnection::ReadRequest, shared_from_this()));
  }
  // Made room for another connection, or the server stops: a connection waiting for a request
  // closes (answered 408 when part of one had come).
  void Drop(const char* why) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), why] {
      if (!self->waiting_ || self->closed_) return;
      self->dropReason_ = why;
      self->Expire();
    });
  }
  // late: a second has passed since the stop began; a connection that has not begun a request
  // by then is not going to be owed an answer.
  void StopIfIdle(bool late) {
    asio::dispatch(socket_.get_executor(), [self = shared_from_this(), late] {
      // Between requests, or before the first byte of one: nothing is owed. A request being
      // sent (bytes read, or waiting in the socket) may still come in time.
      if (!self->waiting_ || self->closed_) return;
      beast::error_code ec;
      const size_t pending = self->socket_.available(ec);
      if (!ec && pending == 0 && (self->idle_ || (late && !self->Started()))) self->Expire();
    });
  }

 private:
  // Before each further request on a kept-alive connection: wait for its first byte.
  void Read() {
    if (shared_.Stopping && buffer_.size() == 0) return Close();
    if (buffer_.size() > 0) return ReadRequest();
    idle_ = true;
    Wait(true, shared_.Options.IdleTime);
    socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
      self->timer_.cancel();
      self->idle_ = false;
      if (self->dropReason_) Log(self->peer_ + " dropped idle connection: " + self->dropReason_);
      if (ec || self->expired_) return self->Close();
      self->ReadRequest();
    });
  }

  // The whole request must arrive within the request time: a client that sends its header or
  // body slowly is answered 408 instead of holding the connection.
  void ReadRequest() {
    idle_ = false;
    parser_.emplace();
    parser_->header_limit(uint32_t(shared_.Options.MaxHeader));
    parser_->body_limit(shared_.Options.MaxBody);
    Wait(true, shared_.Options.RequestTime);
    http::async_read(socket_, buffer_, *parser_, beast::bind_front_handler(&TConnection::OnRead, shared_from_this()));
  }

  void Wait(bool waiting, std::chrono::seconds limit) {
    if (waiting != waiting_) shared_.Registry.SetWaiting(id_, waiting);
    waiting_ = waiting;
    expired_ = false;
    timer_.expires_after(limit);
    timer_.async_wait([self = shared_from_this()](beast::error_code ec) {
      if (!ec) self->Expire();
    });
  }
  // Whether part of a request has come: in the parser, or in the buffer (a header not yet whole).
  bool Started() const { return buffer_.size() > 0 || (parser_ && parser_->got_some()); }
  // The request is handled: no time limit until its answer is written, never dropped.
  void Busy() {
    if (waiting_) shared_.Registry.SetWaiting(id_, false);
    waiting_ = false;
    timer_.cancel();
  }
  void Expire() {
    expired_ = true;
    beast::error_code ec;
    socket_.cancel(ec);
  }

  void OnRead(beast::error_code ec, size_t) {
    timer_.cancel();
    if (expired_) {
      // Cut off in the middle of a request: say so; a connection that sent nothing just closes.
      if (Started()) {
        Log(peer_ + " refused 408: " + (dropReason_ ? dropReason_ : "request not complete in time"));
        return Fail(408, "Die Anfrage kam zu langsam an.");
      }
      if (dropReason_) Log(peer_ + " dropped: " + dropReason_);
      return Close();
    }
    if (ec == http::error::end_of_stream || ec == asio::error::connection_reset || ec == asio::error::eof ||
        ec == asio::error::operation_aborted)
      return Close();
    if (ec == http::error::body_limit) return Fail(413, "Die Anfrage ist zu groß.");
    if (ec == http::error::header_limit) return Fail(431, "Die Kopfzeilen der Anfrage sind zu lang.");
    if (ec) return Fail(400, "Die Anfrage ist fehlerhaft.");
    ++requests_;
    Busy();
    auto& req = parser_->get();
    auto request = std::make_shared<TRequest>();
    request->Method = std::string(req.method_string());
    request->Target = std::string(req.target());
    request->ContentType = std::string(req[http::field::content_type]);
    request->AcceptEncoding = std::string(req[http::field::accept_encoding]);
    request->IfNoneMatch = std::string(req[http::field::if_none_match]);
    request->Body = std::move(req.body());
    request->Peer = proxy_ ? VisitorAddress(peer_, ForwardedChain(Joined(req, http::field::forwarded),
                                                                  Joined(req, std::string_view("X-Forwarded-For"))),
                                            shared_.Options.TrustedProxies)
                           : peer_;
    const bool keepAlive = req.keep_alive();
    const unsigned version = req.version();
    const auto started = Clock::now();
    ++shared_.Handling;
    auto self = shared_from_this();
    asio::post(shared_.Workers, [self, request, keepAlive, version, started] {
      TResponse answer = self->shared_.Service.Handle(*request);
      asio::post(self->socket_.get_executor(), [self, request, answer = std::move(answer), keepAlive, version, started]() mutable {
        self->Write(*request, std::move(answer), keepAlive, version, started);
      });
    });
  }

  void Write(const TRequest& request, TResponse answer, bool keepAlive, unsigned version, Clock::time_point started) {
    bool head = request.Method == "HEAD";
    auto res = std::make_shared<http::response<http::string_body>>(http::status(answer.Status), version);
    res->set(http::field::server, "wynball-hof");
    if (!answer.ContentType.empty()) res->set(http::field::content_type, answer.ContentType);
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Referrer-Policy", "no-referrer");
    if (answer.ContentType.rfind("text/html", 0) == 0) {
      res->set("Content-Security-Policy",
               "default-src 'none'; style-src 'unsafe-inline'; img-src 'self'; form-action 'self'; frame-ancestors 'none'");
      res->set(http::field::cache_control, "no-store");
    }
    for (auto& [name, value] : answer.Headers) res->set(name, value);
    // A 304 carries no body; its length is the one the full answer would have (as for HEAD).
    if (answer.Status == 304) head = true;
    const size_t length = answer.Body.size();
    if (!head) res->body() = std::move(answer.Body);
    res->content_length(length);
    res->keep_alive(keepAlive && !shared_.Stopping);
    // The log line: visitor, method, path, status, bytes, milliseconds in all and in the verifier.
    std::string line = request.Peer;
    if (request.Peer != peer_) line += " via " + peer_;
    line += " " + LogText(request.Method, 16) + " " + LogText(request.Target) + " " + std::to_string(answer.Status) +
            " " + std::to_string(head ? 0 : length);
    const std::string note = answer.Note;
    const int64_t verifyMs = answer.VerifyMillis;
    Wait(false, shared_.Options.RequestTime);
    http::async_write(socket_, *res, [self = shared_from_this(), res, line, note, verifyMs, started](beast::error_code ec, size_t) {
      self->timer_.cancel();
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
      Log(line + " " + std::to_string(ms) + "ms verify=" + std::to_string(verifyMs) + "ms" + (ec ? " (not delivered)" : ""));
      if (!note.empty()) Log(line.substr(0, line.find(' ')) + " " + note);
      --self->shared_.Handling;
      if (ec || !res->keep_alive()) return self->Close();
      self->Read();
    });
  }

  // An answer to a request that cannot be read on, then the end of the connection.
  void Fail(int status, const std::string& message) {
    if (status != 408) Log(peer_ + " refused " + std::to_string(status) + ": " + message);
    auto res = std::make_shared<http::response<http::string_body>>(http::status(status), 11);
    res->set(http::field::server, "wynball-hof");
    res->set(http::field::content_type, "application/json; charset=utf-8");
    res->keep_alive(false);
    res->body() = ErrorBody(message);
    res->prepare_payload();
    Wait(false, std::chrono::seconds(5));
    http::async_write(socket_, *res, [self = shared_from_this(), res](beast::error_code, size_t) { self->Drain(); });
  }

  // Closes the sending side and reads for a moment what the client is still sending, so that the
  // answer is not lost to a reset of the connection.
  void Drain() {
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_send, ec);
    Wait(false, std::chrono::seconds(2));
    DrainMore();
  }
  void DrainMore() {
    socket_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->expired_ || self->drained_ > (8u << 20)) return self->Close();
      self->DrainMore();
    });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    timer_.cancel();
    beast::error_code ec;
    socket_.shutdown(tcp::socket::shutdown_both, ec);
    socket_.close(ec);
  }

  tcp::socket socket_;
  asio::steady_timer timer_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  TShared& shared_;
  uint64_t id_;
  std::string peer_;
  bool proxy_;
  bool waiting_ = true, idle_ = false, expired_ = false, closed_ = false;
  const char* dropReason_ = nullptr;
  uint64_t requests_ = 0;
  size_t drained_ = 0;
  std::array<char, 16384> scratch_{};
};

// Refused connections, logged one line per address and second at most.
class TRefusals {
 public:
  void Note(const std::string& key, const char* why) {
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (now - since_ > std::chrono::seconds(1)) {
      for (auto& [k, n] : counts_)
        if (n > 1) Log(k + " refused " + std::to_string(n - 1) + " more connections in the last second");
      counts_.clear();
      since_ = now;
    }
    if (counts_[key]++ == 0) Log(key + " refused connection: " + why);
  }

 private:
  std::mutex mutex_;
  Clock::time_point since_ = Clock::now();
  std::map<std::string, int> counts_;
};

class TListener : public std::enable_shared_from_this<TListener> {
 public:
  TListener(asio::io_context& ioc, tcp::endpoint endpoint, TShared& shared)
      : ioc_(ioc), acceptor_(asio::make_strand(ioc)), shared_(shared) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(asio::socket_base::max_listen_connections);
  }
  uint16_t Port() const { return acceptor_.local_endpoint().port(); }
  void Accept() {
    acceptor_.async_accept(asio::make_strand(ioc_), beast::bind_front_handler(&TListener::OnAccept, shared_from_this()));
  }
  // No new connections; those the system has already completed (in the listen backlog, their
  // requests perhaps sent) are taken and answered.
  void Stop() {
    asio::dispatch(acceptor_.get_executor(), [self = shared_from_this()] {
      beast::error_code ec;
      self->acceptor_.cancel(ec);
      self->acceptor_.non_blocking(true, ec);
      while (!ec) {
        tcp::socket socket(asio::make_strand(self->ioc_));
        self->acceptor_.accept(socket, ec);
        if (!ec) self->Take(std::move(socket));
      }
      self->acceptor_.close(ec);
    });
  }

 private:
  void OnAccept(beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      Take(std::move(socket));
      if (shared_.Stopping) return;
    } else if (ec == asio::error::no_descriptors) {
      // Out of file descriptors: wait a moment instead of spinning.
      Log("out of file descriptors: accepting again in 50 ms");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Accept();
  }

  void Take(tcp::socket socket) {
    {
      beast::error_code addrEc;
      const auto remote = socket.remote_endpoint(addrEc);
      if (!addrEc) {
        const std::string peer = CanonicalAddress(remote.address().to_string()).value_or(remote.address().to_string());
        const std::string key = AddressKey(peer).value_or(peer);
        std::shared_ptr<TConnection> victim;
        const bool proxy = Trusted(shared_.Options, peer);
        if (const uint64_t id = shared_.Registry.Admit(key, proxy, victim)) {
          auto c = std::make_shared<TConnection>(std::move(socket), shared_, id, peer);
          shared_.Registry.Attach(id, c);
          c->Start();
        } else {
          refusals_.Note(key, "too many open connections");
          beast::error_code closeEc;
          socket.close(closeEc);
        }
        if (victim) victim->Drop("made room for a new connection");
      }
    }
  }

  asio::io_context& ioc_;
  tcp::acceptor acceptor_;
  TShared& shared_;
  TRefusals refusals_;
};

}  // namespace

[[noreturn]] void Serve(THallOfFame& service, const TServerOptions& options, const std::function<void(uint16_t)>& ready) {
  asio::io_context ioc(options.IoThreads);
  beast::error_code ec;
  const auto address = asio::ip::make_address(options.Host, ec);
  if (ec) throw std::runtime_error("not an address to listen on: " + options.Host);
  asio::thread_pool workers(size_t(std::max(1, options.Workers)));
  TShared shared{service, options, workers, TRegistry(options.MaxConnections, options.MaxPerAddress)};
  std::shared_ptr<TListener> listener;
  try {
    listener = std::make_shared<TListener>(ioc, tcp::endpoint(address, options.Port), shared);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("cannot listen on " + options.Host + ":" + std::to_string(options.Port) + ": " +
                             e.code().message());
  }
  listener->Accept();

  // Stopping: no new connections, idle ones close, every request read is answered; checked every
  // 50 ms until nothing is open, or the deadline has come.
  bool cutOff = false;
  asio::signal_set signals(ioc, SIGINT, SIGTERM);
  asio::steady_timer poll(ioc);
  Clock::time_point deadline;
  std::function<void()> check = [&] {
    const size_t open = shared.Registry.Open();
    if (open == 0 && shared.Handling == 0) {
      Log("stopped: every answer sent");
      return ioc.stop();
    }
    if (Clock::now() >= deadline) {
      Log("stopped at the deadline of " + std::to_string(options.StopTime.count()) + " s with " +
          std::to_string(open) + " connections open and " + std::to_string(shared.Handling.load()) +
          " requests unanswered");
      cutOff = true;
      return ioc.stop();
    }
    const bool late = Clock::now() - (deadline - options.StopTime) > std::chrono::seconds(1);
    for (auto& c : shared.Registry.All()) c->StopIfIdle(late);
    poll.expires_after(std::chrono::milliseconds(50));
    poll.async_wait([&](beast::error_code e) {
      if (!e) check();
    });
  };
  signals.async_wait([&](beast::error_code e, int signal) {
    if (e) return;
    shared.Stopping = true;
    deadline = Clock::now() + options.StopTime;
    Log(std::string(signal == SIGINT ? "SIGINT" : "SIGTERM") + ": stopping; " +
        std::to_string(shared.Registry.Open()) + " connections open, " + std::to_string(shared.Handling.load()) +
        " requests in progress, deadline " + std::to_string(options.StopTime.count()) + " s");
    listener->Stop();
    check();
  });
  ready(listener->Port());
  std::vector<std::thread> threads;
  for (int i = 1; i < options.IoThreads; ++i) threads.emplace_back([&] { ioc.run(); });
  ioc.run();
  for (auto& t : threads) t.join();
  // Every row was committed before its answer was written. A request still at work after the
  // deadline is left to the database's own rollback; the process ends here instead of tearing
  // down connections that reach into the stopped network loop.
  std::fflush(nullptr);
  std::_Exit(cutOff ? 1 : 0);
}

}  // namespace wv::hof
