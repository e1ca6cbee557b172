// The HTTP/1.1 front of the hall of fame (Boost.Beast): reads requests within limits of size and
// time, hands each to the service on a worker thread and writes the answer back.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "hof/service.h"

namespace wv::hof {

struct TServerOptions {
  std::string Host = "127.0.0.1";
  uint16_t Port = 8080;
  int IoThreads = 2;
  int Workers = 80;                    // threads that run requests (most of them wait for a verifier)
  size_t MaxConnections = 1024;
  size_t MaxPerAddress = 64;
  size_t MaxHeader = 8192;
  size_t MaxBody = (1 << 20) + 65536;  // a recording or an upload form holding one
  std::chrono::seconds RequestTime{15};  // to send a whole request (header and body)
  std::chrono::seconds IdleTime{30};     // between requests on a kept-alive connection
};

// Listens and serves until SIGINT or SIGTERM, then lets the requests it took finish and ends the
// process (exit status 0). `ready` is called with the bound port once connections are taken.
// Throws std::runtime_error (German) when it cannot listen.
[[noreturn]] void Serve(THallOfFame& service, const TServerOptions& options, const std::function<void(uint16_t)>& ready);

}  // namespace wv::hof
