/*
 * Sends the hall-of-fame POST with libcurl. HttpPost sets up one easy handle per call with fixed
 * headers, the timeouts, no redirects and only http and https. Three callbacks share a TTransfer:
 * OnBody appends the answer up to kMaxAnswerBytes, OnHeader picks out Retry-After, and OnProgress
 * asks the abort check. On any libcurl failure the answer has Status 0, no body and a reason.
 */
#include "halloffame/http.h"

#include <curl/curl.h>

#include <mutex>

namespace wv::halloffame {

namespace {

// Points into HttpPost's own locals, so it is valid only while curl_easy_perform runs.
struct TTransfer {
  THttpAnswer* Answer;
  const std::function<bool()>* Aborted;
  bool Overflow = false;
};

// Returning fewer bytes than were given makes libcurl fail the transfer with a write error;
// Overflow lets HttpPost report the size instead.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  if (t->Answer->Body.size() + n > kMaxAnswerBytes) {
    t->Overflow = true;
    return 0;  // ends the transfer
  }
  t->Answer->Body.append(data, n);
  return n;
}

// libcurl passes one header line at a time, CRLF included; the name is compared without regard to
// case, lines of 200 bytes or more are ignored, and trailing CR, LF and spaces are cut from the
// value.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<TTransfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  constexpr std::string_view kName = "retry-after:";
  if (line.size() > kName.size() && line.size() < 200) {
    bool match = true;
    for (size_t i = 0; i < kName.size() && match; ++i) {
      char c = line[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      match = c == kName[i];
    }
    if (match) {
      std::string value(line.substr(kName.size()));
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
      t->Answer->RetryAfter = value;
    }
  }
  return n;
}

// A non-zero return makes libcurl abort the transfer; Aborted may point at an empty std::function,
// so it is tested before being called.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<TTransfer*>(user);
  return (*t->Aborted && (*t->Aborted)()) ? 1 : 0;
}

}  // namespace

void InitHttp() {
  static std::once_flag once;
  // call_once limits curl_global_init to a single run, however many threads call this.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

THttpAnswer HttpPost(const THttpRequest& request, const std::function<bool()>& aborted) {
  // Lets a caller that never called InitHttp still work; after the first run it does nothing.
  InitHttp();
  THttpAnswer answer;
  CURL* curl = curl_easy_init();
  if (!curl) {
    answer.Error = "libcurl could not start a transfer";
    return answer;
  }
  TTransfer transfer{&answer, &aborted};
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, ("Content-Type: " + request.ContentType).c_str());
  headers = curl_slist_append(headers, "Accept: application/json");
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
  // libcurl writes its detailed message here, so it must outlive curl_easy_perform.
  char errorBuffer[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl, CURLOPT_URL, request.Url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS, so the request must outlive the transfer; the explicit size
  // lets the body contain zero bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.Body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.Body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "wynball/" WYNBALL_VERSION);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.ConnectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.TotalTimeoutMs);
  // No signals from a worker thread (the resolver's timeout would otherwise use SIGALRM).
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // A POST is never re-sent elsewhere by a redirect.
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  // Without this libcurl never calls OnProgress, and aborted would never be asked.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  const CURLcode code = curl_easy_perform(curl);
  // Any HTTP status counts as an answer here; judging it is up to the caller.
  if (code == CURLE_OK) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    answer.Status = status;
  } else {
    answer.Status = 0;
    // A partial body from a failed transfer is dropped, so a failure never carries half an answer.
    answer.Body.clear();
    answer.TimedOut = code == CURLE_OPERATION_TIMEDOUT;
    if (transfer.Overflow) answer.Error = "the answer is larger than " + std::to_string(kMaxAnswerBytes) + " bytes";
    else answer.Error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return answer;
}

}  // namespace wv::halloffame
