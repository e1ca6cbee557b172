#include "hof/server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace wv::hof {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Open connections, in all and per address.
class TConnectionCount {
 public:
  TConnectionCount(size_t max, size_t perAddress) : max_(max), perAddress_(perAddress) {}
  bool Take(const std::string& address) {
    std::lock_guard lock(mutex_);
    size_t& n = byAddress_[address];
    if (total_ >= max_ || n >= perAddress_) {
      if (n == 0) byAddress_.erase(address);
      return false;
    }
    ++n;
    ++total_;
    return true;
  }
  void Give(const std::string& address) {
    std::lock_guard lock(mutex_);
    auto it = byAddress_.find(address);
    if (it != byAddress_.end() && --it->second == 0) byAddress_.erase(it);
    --total_;
  }

 private:
  std::mutex mutex_;
  size_t max_, perAddress_, total_ = 0;
  std::map<std::string, size_t> byAddress_;
};

struct TShared {
  THallOfFame& Service;
  const TServerOptions& Options;
  asio::thread_pool& Workers;
  TConnectionCount Count;
};

std::string ErrorBody(const std::string& message) {
  return nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

class TConnection : public std::enable_shared_from_this<TConnection> {
 public:
  TConnection(tcp::socket socket, TShared& shared, std::string peer)
      : stream_(std::move(socket)), shared_(shared), peer_(std::move(peer)) {}
  ~TConnection() { shared_.Count.Give(peer_); }

  void Start() {
    asio::dispatch(stream_.get_executor(), beast::bind_front_handler(&TConnection::Read, shared_from_this()));
  }

 private:
  void Read() {
    parser_.emplace();
    parser_->header_limit(uint32_t(shared_.Options.MaxHeader));
    parser_->body_limit(shared_.Options.MaxBody);
    // The whole request must arrive in time: a client that sends its header or body slowly is cut
    // off instead of holding the connection.
    stream_.expires_after(buffer_.size() > 0 || requests_ == 0 ? shared_.Options.RequestTime
                                                               : shared_.Options.IdleTime);
    http::async_read(stream_, buffer_, *parser_, beast::bind_front_handler(&TConnection::OnRead, shared_from_this()));
  }

  void OnRead(beast::error_code ec, size_t) {
    if (ec == http::error::end_of_stream || ec == asio::error::connection_reset || ec == asio::error::eof)
      return Close();
    if (ec == beast::error::timeout) {
      // Cut off in the middle of a request: say so; an idle connection just closes.
      if (parser_->got_some()) return Fail(408, "Die Anfrage kam zu langsam an.");
      return Close();
    }
    if (ec == http::error::body_limit) return Fail(413, "Die Anfrage ist zu groß.");
    if (ec == http::error::header_limit) return Fail(431, "Die Kopfzeilen der Anfrage sind zu lang.");
    if (ec) return Fail(400, "Die Anfrage ist fehlerhaft.");
    ++requests_;
    stream_.expires_never();
    auto& req = parser_->get();
    auto request = std::make_shared<TRequest>();
    request->Method = std::string(req.method_string());
    request->Target = std::string(req.target());
    request->ContentType = std::string(req[http::field::content_type]);
    request->AcceptEncoding = std::string(req[http::field::accept_encoding]);
    request->IfNoneMatch = std::string(req[http::field::if_none_match]);
    request->Body = std::move(req.body());
    request->Peer = peer_;
    const bool keepAlive = req.keep_alive();
    const unsigned version = req.version();
    auto self = shared_from_this();
    asio::post(shared_.Workers, [self, request, keepAlive, version] {
      TResponse answer = self->shared_.Service.Handle(*request);
      const bool head = request->Method == "HEAD";
      asio::post(self->stream_.get_executor(), [self, answer = std::move(answer), keepAlive, version, head]() mutable {
        self->Write(std::move(answer), keepAlive, version, head);
      });
    });
  }

  void Write(TResponse answer, bool keepAlive, unsigned version, bool head) {
    auto res = std::make_shared<http::response<http::string_body>>(http::status(answer.Status), version);
    res->set(http::field::server, "wynball-hof");
    if (!answer.ContentType.empty()) res->set(http::field::content_type, answer.ContentType);
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Referrer-Policy", "no-referrer");
    if (answer.ContentType.rfind("text/html", 0) == 0) {
      res->set("Content-Security-Policy",
               "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'");
      res->set(http::field::cache_control, "no-store");
    }
    for (auto& [name, value] : answer.Headers) res->set(name, value);
    // A 304 carries no body; its length is the one the full answer would have (as for HEAD).
    if (answer.Status == 304) head = true;
    const size_t length = answer.Body.size();
    if (!head) res->body() = std::move(answer.Body);
    res->content_length(length);
    res->keep_alive(keepAlive);
    stream_.expires_after(shared_.Options.RequestTime);
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      if (!res->keep_alive()) return self->Close();
      self->Read();
    });
  }

  // An answer to a request that cannot be read on, then the end of the connection.
  void Fail(int status, const std::string& message) {
    auto res = std::make_shared<http::response<http::string_body>>(http::status(status), 11);
    res->set(http::field::server, "wynball-hof");
    res->set(http::field::content_type, "application/json; charset=utf-8");
    res->keep_alive(false);
    res->body() = ErrorBody(message);
    res->prepare_payload();
    stream_.expires_after(std::chrono::seconds(5));
    http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code, size_t) { self->Drain(); });
  }

  // Closes the sending side and reads for a moment what the client is still sending, so that the
  // answer is not lost to a reset of the connection.
  void Drain() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.expires_after(std::chrono::seconds(2));
    DrainMore();
  }
  void DrainMore() {
    stream_.async_read_some(asio::buffer(scratch_), [self = shared_from_this()](beast::error_code ec, size_t n) {
      self->drained_ += n;
      if (ec || self->drained_ > (8u << 20)) return self->Close();
      self->DrainMore();
    });
  }

  void Close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  TShared& shared_;
  std::string peer_;
  uint64_t requests_ = 0;
  size_t drained_ = 0;
  std::array<char, 16384> scratch_{};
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
  void Stop() {
    beast::error_code ec;
    acceptor_.close(ec);
  }

 private:
  void OnAccept(beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      beast::error_code addrEc;
      const auto remote = socket.remote_endpoint(addrEc);
      if (!addrEc) {
        std::string peer = remote.address().to_string();
        if (shared_.Count.Take(peer)) {
          std::make_shared<TConnection>(std::move(socket), shared_, std::move(peer))->Start();
        }
        // Over the limit the socket closes here, unanswered.
      }
    } else if (ec == asio::error::no_descriptors) {
      // Out of file descriptors: wait a moment instead of spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    Accept();
  }

  asio::io_context& ioc_;
  tcp::acceptor acceptor_;
  TShared& shared_;
};

}  // namespace

[[noreturn]] void Serve(THallOfFame& service, const TServerOptions& options, const std::function<void(uint16_t)>& ready) {
  asio::io_context ioc(options.IoThreads);
  beast::error_code ec;
  const auto address = asio::ip::make_address(options.Host, ec);
  if (ec) throw std::runtime_error("Keine gültige Adresse zum Lauschen: " + options.Host);
  asio::thread_pool workers(size_t(std::max(1, options.Workers)));
  TShared shared{service, options, workers, TConnectionCount(options.MaxConnections, options.MaxPerAddress)};
  std::shared_ptr<TListener> listener;
  try {
    listener = std::make_shared<TListener>(ioc, tcp::endpoint(address, options.Port), shared);
  } catch (const boost::system::system_error& e) {
    throw std::runtime_error("Kann nicht auf " + options.Host + ":" + std::to_string(options.Port) +
                             " lauschen: " + e.code().message());
  }
  listener->Accept();
  asio::signal_set signals(ioc, SIGINT, SIGTERM);
  signals.async_wait([&](beast::error_code, int) {
    listener->Stop();
    ioc.stop();
  });
  ready(listener->Port());
  std::vector<std::thread> threads;
  for (int i = 1; i < options.IoThreads; ++i) threads.emplace_back([&] { ioc.run(); });
  ioc.run();
  for (auto& t : threads) t.join();
  // Requests already taken finish (their results are committed); their connections are gone.
  // Then the process ends here: every stored row is committed, and tearing down the open
  // connections would only reach into the stopped network loop.
  workers.join();
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace wv::hof
