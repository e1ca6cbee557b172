// HTTP POST, bounded in time and size: used from the hall-of-fame client's worker thread and by
// `wynball --submit`. Never called on the game's thread during play. http_curl.cpp sends it with
// libcurl, http_windows.cpp with the system's WinHTTP; both give the same answers.
#pragma once
#include <functional>
#include <string>

#include "halloffame/answers.h"

namespace wv::halloffame {

struct THttpRequest {
  std::string Url;
  std::string Body;
  std::string ContentType = "application/octet-stream";
  long ConnectTimeoutMs = 5000;
  long TotalTimeoutMs = 15000;
};

// Sends the request and returns the answer (Status 0 with the reason when none came). aborted,
// when given, is asked now and then while the request runs; true ends it at once.
using TTransport = std::function<THttpAnswer(const THttpRequest&, const std::function<bool()>& aborted)>;
THttpAnswer HttpPost(const THttpRequest& request, const std::function<bool()>& aborted);

// The transport's process-wide set-up; call once before any thread uses it (the client does).
void InitHttp();

}  // namespace wv::halloffame
