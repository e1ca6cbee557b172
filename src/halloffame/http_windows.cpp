// HTTP POST through Windows' own WinHTTP, with the limits and answers of the libcurl transport:
// a connect timeout, a total timeout, no redirects, at most kMaxAnswerBytes of answer, TLS
// checked against the system's certificates. WinHTTP runs asynchronously, so that the caller can
// end an exchange at any moment (the client closing) and the total time is kept exactly.
#include "common/windows_text.h"  // windows.h first: winhttp.h needs it

#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "halloffame/http.h"

#ifndef WYNBALL_VERSION
#define WYNBALL_VERSION "unknown"
#endif

namespace wv::halloffame {

namespace {

// One exchange, shared between the caller and WinHTTP's callbacks.
struct TExchange {
  THttpAnswer* Answer = nullptr;
  HANDLE Done = nullptr;    // set when the answer is complete or failed
  HANDLE Closed = nullptr;  // set when WinHTTP has let go of the request handle
  std::vector<char> Buffer = std::vector<char>(16384);
  bool Overflow = false;
  DWORD Failure = 0;        // the WinHTTP error code, 0 while none
  bool Finished = false;    // the whole answer was read
};

std::string ErrorText(DWORD code, const std::string& host) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT: return "Operation timed out";
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return "Could not resolve host: " + host;
    case ERROR_WINHTTP_CANNOT_CONNECT: return "Failed to connect to " + host;
    case ERROR_WINHTTP_CONNECTION_ERROR: return "Connection to " + host + " was reset";
    case ERROR_WINHTTP_SECURE_FAILURE: return "TLS: the certificate of " + host + " was not accepted";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return "The server's answer is no HTTP";
    case ERROR_WINHTTP_OPERATION_CANCELLED: return "Callback aborted";
    default: {
      char number[32];
      std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(code));
      // WinHTTP's texts live in its own module.
      wchar_t* text = nullptr;
      const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                         FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     GetModuleHandleW(L"winhttp.dll"), code, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                                     reinterpret_cast<wchar_t*>(&text), 0, nullptr);
      std::wstring w = n && text ? std::wstring(text, n) : std::wstring();
      if (text) LocalFree(text);
      while (!w.empty() && (w.back() == L'\r' || w.back() == L'\n' || w.back() == L' ' || w.back() == L'.')) w.pop_back();
      return "WinHTTP error " + std::string(number) + (w.empty() ? "" : ": " + Narrow(w));
    }
  }
}

void Fail(TExchange& x, DWORD code) {
  if (x.Failure == 0) x.Failure = code;
  SetEvent(x.Done);
}

// Reads the status and the one header the client needs.
void TakeHeaders(HINTERNET request, TExchange& x) {
  DWORD status = 0, size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                      &status, &size, WINHTTP_NO_HEADER_INDEX);
  x.Answer->Status = long(status);
  wchar_t value[200];
  size = sizeof value;
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_RETRY_AFTER, WINHTTP_HEADER_NAME_BY_INDEX, value, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    std::string text = Narrow(std::wstring_view(value, size / sizeof(wchar_t)));
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    size_t start = 0;
    while (start < text.size() && text[start] == ' ') ++start;
    x.Answer->RetryAfter = text.substr(start);
  }
}

void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, void* info, DWORD length) {
  if (context == 0) return;
  TExchange& x = *reinterpret_cast<TExchange*>(context);
  switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
      if (!WinHttpReceiveResponse(handle, nullptr)) Fail(x, GetLastError());
      break;
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE:
      TakeHeaders(handle, x);
      if (!WinHttpQueryDataAvailable(handle, nullptr)) Fail(x, GetLastError());
      break;
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE: {
      const DWORD available = *static_cast<DWORD*>(info);
      if (available == 0) {
        x.Finished = true;
        SetEvent(x.Done);
        break;
      }
      const DWORD want = std::min<DWORD>(available, DWORD(x.Buffer.size()));
      if (!WinHttpReadData(handle, x.Buffer.data(), want, nullptr)) Fail(x, GetLastError());
      break;
    }
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE:
      if (length == 0) {
        x.Finished = true;
        SetEvent(x.Done);
        break;
      }
      if (x.Answer->Body.size() + length > kMaxAnswerBytes) {
        x.Overflow = true;
        Fail(x, ERROR_WINHTTP_OPERATION_CANCELLED);
        break;
      }
      x.Answer->Body.append(x.Buffer.data(), length);
      if (!WinHttpQueryDataAvailable(handle, nullptr)) Fail(x, GetLastError());
      break;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR:
      Fail(x, static_cast<WINHTTP_ASYNC_RESULT*>(info)->dwError);
      break;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
      SetEvent(x.Closed);
      break;
    default:
      break;
  }
}

// Handles that close themselves.
struct TInternet {
  HINTERNET h = nullptr;
  ~TInternet() {
    if (h) WinHttpCloseHandle(h);
  }
};

}  // namespace

void InitHttp() {}

THttpAnswer HttpPost(const THttpRequest& request, const std::function<bool()>& aborted) {
  THttpAnswer answer;
  const std::wstring url = Widen(request.Url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    answer.Error = "URL rejected: " + request.Url;
    return answer;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo ? std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength) : std::wstring());
  if (path.empty()) path = L"/";
  const std::string hostText = Narrow(host);

  TInternet session{WinHttpOpen(L"wynball/" WYNBALL_VERSION, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC)};
  if (!session.h) {
    answer.Error = ErrorText(GetLastError(), hostText);
    return answer;
  }
  // The connect timeout for the name lookup and the connection, the total time for every wait
  // after; the total time is also kept below as a whole.
  const int connectMs = int(std::max(1L, request.ConnectTimeoutMs));
  const int totalMs = int(std::max(1L, request.TotalTimeoutMs));
  WinHttpSetTimeouts(session.h, connectMs, connectMs, totalMs, totalMs);
  TInternet connection{WinHttpConnect(session.h, host.c_str(), parts.nPort, 0)};
  if (!connection.h) {
    answer.Error = ErrorText(GetLastError(), hostText);
    return answer;
  }
  TInternet exchange{WinHttpOpenRequest(connection.h, L"POST", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                        WINHTTP_DEFAULT_ACCEPT_TYPES,
                                        parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)};
  if (!exchange.h) {
    answer.Error = ErrorText(GetLastError(), hostText);
    return answer;
  }
  // A POST is never re-sent elsewhere by a redirect.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(exchange.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

  TExchange x;
  x.Answer = &answer;
  x.Done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  x.Closed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!x.Done || !x.Closed) {
    if (x.Done) CloseHandle(x.Done);
    if (x.Closed) CloseHandle(x.Closed);
    answer.Error = "no event for the exchange";
    return answer;
  }
  WinHttpSetStatusCallback(exchange.h, OnStatus, WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES, 0);
  const std::wstring headers =
      L"Content-Type: " + Widen(request.ContentType) + L"\r\nAccept: application/json\r\n";
  bool timedOut = false, stopped = false;
  if (!WinHttpSendRequest(exchange.h, headers.c_str(), DWORD(-1), const_cast<char*>(request.Body.data()),
                          DWORD(request.Body.size()), DWORD(request.Body.size()), reinterpret_cast<DWORD_PTR>(&x))) {
    x.Failure = GetLastError();
  } else {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(totalMs);
    while (WaitForSingleObject(x.Done, 20) == WAIT_TIMEOUT) {
      if (aborted && aborted()) {
        stopped = true;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline) {
        timedOut = true;
        break;
      }
    }
  }
  // Closing ends whatever is still under way; the exchange's state lives until WinHTTP says it
  // has let go of the handle.
  WinHttpCloseHandle(exchange.h);
  exchange.h = nullptr;
  WaitForSingleObject(x.Closed, 5000);
  CloseHandle(x.Done);
  CloseHandle(x.Closed);

  if (x.Finished && !timedOut && !stopped && x.Failure == 0) return answer;
  answer.Status = 0;
  answer.Body.clear();
  answer.TimedOut = timedOut || x.Failure == ERROR_WINHTTP_TIMEOUT;
  if (x.Overflow) answer.Error = "the answer is larger than " + std::to_string(kMaxAnswerBytes) + " bytes";
  else if (answer.TimedOut) answer.Error = ErrorText(ERROR_WINHTTP_TIMEOUT, hostText);
  else if (stopped) answer.Error = ErrorText(ERROR_WINHTTP_OPERATION_CANCELLED, hostText);
  else answer.Error = ErrorText(x.Failure, hostText);
  return answer;
}

}  // namespace wv::halloffame
