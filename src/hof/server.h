// The HTTP/1.1 front of the hall of fame (Boost.Beast): reads requests within limits of size and
// time, hands each to the service on a worker thread and writes the answer back, one log line per
// request. Connections are counted per visitor (an IPv4 address, or an IPv6 /64); when the server
// is full, the connection that has waited longest for its next request (idle, or sending slowly)
// makes room for a new one.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hof/request.h"
#include "hof/service.h"

namespace wv::hof {

struct TServerOptions {
  std::string Host = "127.0.0.1";
  uint16_t Port = 8080;
  int IoThreads = 2;
  int Workers = 80;                    // threads that run requests (most of them wait for a verifier)
  size_t MaxConnections = 1024;
  size_t MaxPerAddress = 32;           // per visitor; a trusted proxy is not limited by this
  size_t MaxHeader = 8192;
  size_t MaxBody = (1 << 20) + 65536;  // a recording or an upload form holding one
  std::chrono::seconds RequestTime{15};  // to send a whole request (header and body)
  std::chrono::seconds IdleTime{30};     // between requests on a kept-alive connection
  std::chrono::seconds StopTime{20};     // after SIGTERM, to finish what was taken
  std::vector<TNetwork> TrustedProxies;  // whose Forwarded / X-Forwarded-For name the visitor
};

// Listens and serves until SIGINT or SIGTERM. Then it takes no new connection or request, answers
// every request it has read (with "Connection: close"), lets requests being sent finish within
// their request time, and ends the process once all is answered, at the latest after StopTime
// (exit status 0 when everything was answered, 1 when the deadline cut something off). `ready` is
// called with the bound port once connections are taken. Throws std::runtime_error (German) when
// it cannot listen.
[[noreturn]] void Serve(THallOfFame& service, const TServerOptions& options, const std::function<void(uint16_t)>& ready);

}  // namespace wv::hof
