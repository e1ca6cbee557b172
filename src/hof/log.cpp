/*
 * Log prefixes each line with a UTC timestamp to the millisecond and writes it to stderr in one
 * fwrite under a static mutex, so lines from concurrent threads do not interleave. LogText escapes
 * outside text into one field free of spaces.
 */
#include "hof/log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace wv::hof {

void Log(std::string_view line) {
  using namespace std::chrono;
  const int64_t ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  const time_t t = time_t(ms / 1000);
  tm utc{};
  gmtime_r(&t, &utc);
  char stamp[40];
  const size_t n = strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  // strftime's length n places the milliseconds right after the seconds; for example, 1234 ms past
  // a whole second gives ".234Z ".
  std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ ", int(ms % 1000));
  std::string out = stamp;
  out.append(line);
  out.push_back('\n');
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

std::string LogText(std::string_view text, size_t max) {
  std::string out;
  for (unsigned char c : text) {
    // The limit counts output bytes, escapes included, so escaped text is cut after fewer source
    // bytes.
    if (out.size() >= max) {
      out += "...";
      break;
    }
    if (c <= 0x20 || c == 0x7f || c == '"' || c == '\\') {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out.push_back(char(c));
    }
  }
  return out.empty() ? "-" : out;
}

}  // namespace wv::hof
