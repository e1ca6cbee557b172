// One POST with the game's hall-of-fame transport, and what came back, one field a line: for
// trying the transport against a test server on this computer.
//   wynball_http_probe URL [CONNECT_MS TOTAL_MS [BODY]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "halloffame/http.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: wynball_http_probe URL [CONNECT_MS TOTAL_MS [BODY]]\n");
    return 2;
  }
  wv::halloffame::THttpRequest request;
  request.Url = argv[1];
  if (argc >= 4) {
    request.ConnectTimeoutMs = std::atol(argv[2]);
    request.TotalTimeoutMs = std::atol(argv[3]);
  }
  request.Body = argc >= 5 ? argv[4] : "probe";
  wv::halloffame::InitHttp();
  const wv::halloffame::THttpAnswer a = wv::halloffame::HttpPost(request, [] { return false; });
  // The header's value as the client reads it (RetryAfterSeconds skips the spaces around it).
  const size_t from = a.RetryAfter.find_first_not_of(' ');
  const std::string retryAfter = from == std::string::npos ? "" : a.RetryAfter.substr(from);
  std::printf("status %ld\nbody %zu %s\nretry-after %s\ntimed-out %d\nerror %s\n", a.Status, a.Body.size(),
              a.Body.substr(0, 60).c_str(), retryAfter.c_str(), a.TimedOut ? 1 : 0, a.Error.c_str());
  return 0;
}
