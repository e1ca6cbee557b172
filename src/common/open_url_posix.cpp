// Opening a page on a POSIX desktop: xdg-open, gio or sensible-browser, whichever is there and
// works.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "common/open_url.h"

extern char** environ;

namespace wv {

bool OpenInBrowser(const std::string& url) {
  // The openers still running from earlier calls are reaped once they have ended.
  static std::vector<pid_t> running;
  running.erase(std::remove_if(running.begin(), running.end(),
                               [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) != 0; }),
                running.end());
  // The desktop's own opener first. An opener that is missing, or that gives up at once (no
  // browser configured), is no success; one that is still busy after a moment has started a
  // browser (some wait until it closes).
  static const std::vector<std::vector<std::string>> openers = {
      {"xdg-open"}, {"gio", "open"}, {"sensible-browser"}};
  constexpr uint32_t kWaitMs = 1000;
  for (const std::vector<std::string>& opener : openers) {
    std::vector<std::string> args = opener;
    args.push_back(url);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) continue;
    int status = 0;
    pid_t done = 0;
    for (uint32_t waited = 0; waited < kWaitMs && done == 0; waited += 10) {
      done = ::waitpid(pid, &status, WNOHANG);
      if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (done == 0) {
      running.push_back(pid);
      return true;
    }
    if (done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  }
  return false;
}

}  // namespace wv
