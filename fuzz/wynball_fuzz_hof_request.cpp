// Arbitrary bytes as a request to the hall-of-fame server: through the HTTP parser with the
// server's limits, then through the server's own handling (target, query, upload form, recording)
// against a database in memory; and the server's own parsers directly on the raw bytes. Nothing
// may crash, every answer has a known status, and every JSON answer is well-formed.
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "hof/request.h"
#include "hof/service.h"
#include "hof/store.h"

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

struct THall {
  std::unique_ptr<wv::hof::TStore> Store = wv::hof::OpenSqliteStore(":memory:");
  std::unique_ptr<wv::hof::THallOfFame> Hall;
  int Uses = 0;
  THall() {
    wv::hof::TServiceOptions o;
    o.RatePerMinute = 0;
    o.MaxUpload = 64 << 10;
    Hall = std::make_unique<wv::hof::THallOfFame>(*Store, o);
  }
};

wv::hof::THallOfFame& Hall() {
  static std::unique_ptr<THall> hall;
  // A fresh database now and then, so that sessions made by earlier inputs do not pile up.
  if (!hall || ++hall->Uses > 2000) hall = std::make_unique<THall>();
  return *hall->Hall;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // The server's own parsers on the raw bytes.
  (void)wv::hof::ParseTarget(bytes);
  (void)wv::hof::AddressKey(bytes);
  (void)wv::hof::ParseNetwork(bytes);
  {
    // A forwarding header from a trusted proxy: the visitor found is an address (or the proxy).
    const size_t half = bytes.size() / 2;
    static const std::vector<wv::hof::TNetwork> trusted = {*wv::hof::ParseNetwork("127.0.0.0/8")};
    const auto chain = wv::hof::ForwardedChain(bytes.substr(0, half), bytes.substr(half));
    const std::string visitor = wv::hof::VisitorAddress("127.0.0.1", chain, trusted);
    if (!wv::hof::CanonicalAddress(visitor)) __builtin_trap();
  }
  const size_t split = bytes.find('\n');
  if (split != std::string_view::npos) {
    if (auto boundary = wv::hof::MultipartBoundary(bytes.substr(0, split)))
      (void)wv::hof::MultipartField(bytes.substr(split + 1), *boundary, "aufnahme");
  }

  // The request as the server reads it.
  http::request_parser<http::string_body> parser;
  parser.header_limit(8192);
  parser.body_limit(64 << 10);
  parser.eager(true);
  beast::error_code ec;
  size_t used = parser.put(boost::asio::buffer(data, size), ec);
  (void)used;
  if (!ec && !parser.is_done()) parser.put_eof(ec);
  if (ec || !parser.is_done()) return 0;
  const auto& req = parser.get();
  wv::hof::TRequest request{std::string(req.method_string()), std::string(req.target()),
                            std::string(req[http::field::content_type]), req.body(), "127.0.0.1",
                            std::string(req[http::field::accept_encoding]),
                            std::string(req[http::field::if_none_match])};
  const wv::hof::TResponse r = Hall().Handle(request);
  switch (r.Status) {
    case 200: case 201: case 303: case 304: case 400: case 404: case 405: case 413: case 422: case 429: case 500:
    case 503: case 507: break;
    default: __builtin_trap();
  }
  if (r.ContentType.rfind("application/json", 0) == 0 && !nlohmann::json::accept(r.Body)) __builtin_trap();
  return 0;
}
