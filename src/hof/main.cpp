// wynball-hof: the hall of fame of Wynball Vezozozi. Takes recorded rounds over HTTP, replays
// each one, and ranks those that hold up.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "hof/request.h"
#include "hof/server.h"
#include "hof/service.h"
#include "hof/store.h"

namespace {

using namespace wv::hof;

constexpr const char* kUsage =
    "Usage: wynball-hof [OPTION]...\n"
    "The hall of fame of Wynball Vezozozi: takes recorded rounds over HTTP, replays each one and ranks\n"
    "those that hold up, on a ranked and a free board (a German web page at /, JSON under /api/).\n"
    "\n"
    "  --listen HOST:PORT         listen here (default 127.0.0.1:8080; port 0: a free one)\n"
    "  --db DATABASE              sqlite:PATH, PATH or postgresql://... (default: hall-of-fame.sqlite in\n"
    "                             $STATE_DIRECTORY or ${XDG_DATA_HOME:-~/.local/share}/wynball-vezozozi)\n"
    "  --db-timeout SEC           longest wait for the database per request (default 5)\n"
    "  --session-time SEC         how long after its start a session takes its round (default 1800)\n"
    "  --max-upload BYTES         largest recording (default 1048576)\n"
    "  --verify-threads N         recordings replayed at once (default: the number of cores)\n"
    "  --queue N                  recordings waiting for a verifier at most (default 64)\n"
    "  --queue-per-address N      recordings of one address verified or waiting (default 4; 0: no limit)\n"
    "  --verify-share SEC         verifier seconds per address and minute (default 10; 0: no limit)\n"
    "  --rate N                   uploads and sessions per address and minute (default 30; 0: no limit)\n"
    "  --burst N                  how many of those at once (default 20)\n"
    "  --read-rate N              pages, lists and downloads per address and minute (default 600; 0: no limit)\n"
    "  --read-burst N             how many of those at once (default 120)\n"
    "  --max-connections N        open connections in all (default 1024)\n"
    "  --max-per-address N        open connections per address (default 32)\n"
    "  --trusted-proxy ADDR[/N]   a reverse proxy (address or network; may be repeated) whose Forwarded\n"
    "                             or X-Forwarded-For header names the visitor\n"
    "  --request-time SEC         time to send a whole request; slower senders get 408 (default 15)\n"
    "  --idle-time SEC            a kept-alive connection closes after this long without a request (default 30)\n"
    "  --stop-time SEC            after SIGTERM, time to answer what was taken (default 20)\n"
    "  --play DIR                 serve the browser version (./browser builds build/browser) at /play/\n"
    "  --help                     show this help\n"
    "  --version                  show the version\n"
    "\n"
    "Per-address limits count an IPv4 address, or an IPv6 address by its /64. Requests are logged to\n"
    "stderr, one line each. See wynball-hof(1).\n";

// Usage errors exit with status 2; a failed start exits with 1.
[[noreturn]] void Usage(const std::string& message) {
  std::cerr << "wynball-hof: " << message << "\n" << "Try: wynball-hof --help\n";
  std::exit(2);
}

// ParseNumber checks the inclusive range lo..hi, and any failure ends the process through Usage,
// so callers always receive a value in range.
int64_t Number(const std::string& option, const std::string& value, int64_t lo, int64_t hi) {
  auto v = ParseNumber(value, lo, hi);
  if (!v) Usage(option + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ".");
  return *v;
}

// Creates each prefix that ends before a '/', then the full path, in order; starting at pos 1
// skips the empty prefix of an absolute path. Example: "/a/b" makes "/a", then "/a/b". Existing
// folders (EEXIST) are accepted, and new ones get mode 0700.
bool MakeDirs(const std::string& path) {
  for (size_t pos = 1; pos <= path.size(); ++pos) {
    if (pos == path.size() || path[pos] == '/') {
      const std::string part = path.substr(0, pos);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

std::string DefaultDatabase() {
  std::string dir;
  // When STATE_DIRECTORY holds several folders separated by ':', only the first is used.
  if (const char* state = std::getenv("STATE_DIRECTORY"); state && *state) {
    dir = state;
    if (const size_t colon = dir.find(':'); colon != std::string::npos) dir.resize(colon);
  } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    dir = std::string(data) + "/wynball-vezozozi";
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    dir = std::string(home) + "/.local/share/wynball-vezozozi";
  } else {
    // Usage exits, so dir is always set below this chain.
    Usage("no data folder known (neither HOME nor XDG_DATA_HOME is set): please give --db.");
  }
  if (!MakeDirs(dir)) {
    std::cerr << "wynball-hof: cannot create the data folder " << dir << ": " << std::strerror(errno) << "\n";
    std::exit(1);
  }
  return dir + "/hall-of-fame.sqlite";
}

// The database for the start-up line, without a password.
std::string Shown(const std::string& spec) {
  if (spec.rfind("postgres", 0) != 0) return spec;
  const size_t scheme = spec.find("://");
  const size_t at = spec.find('@', scheme == std::string::npos ? 0 : scheme + 3);
  if (scheme == std::string::npos || at == std::string::npos) return spec;
  const std::string userinfo = spec.substr(scheme + 3, at - scheme - 3);
  const size_t colon = userinfo.find(':');
  if (colon == std::string::npos) return spec;
  return spec.substr(0, scheme + 3) + userinfo.substr(0, colon) + ":***" + spec.substr(at);
}

}  // namespace

int main(int argc, char** argv) {
  TServerOptions server;
  TServiceOptions service;
  TStoreOptions storeOptions;
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency may return 0 when the count is unknown; two verifier threads are then the
  // default.
  service.VerifyThreads = cores ? int(cores) : 2;
  std::string db;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (a == "--version") {
      std::cout << "wynball-hof " << WYNBALL_HOF_VERSION << "\n";
      return 0;
    }
    // --help and --version are checked first because they take no value. Every other option needs
    // one, so an argument without "--" or without a following argument is an error.
    if (a.rfind("--", 0) != 0) Usage("unknown argument: " + a);
    if (i + 1 >= argc) Usage("unknown option or missing value: " + a);
    const std::string v = argv[++i];
    if (a == "--listen") {
      // rfind splits at the last colon, so "[::1]:8080" gives host "::1" after the brackets are
      // stripped, and port 8080.
      const size_t colon = v.rfind(':');
      if (colon == std::string::npos) Usage("--listen needs HOST:PORT.");
      std::string host = v.substr(0, colon);
      if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
      if (host.empty()) Usage("--listen needs HOST:PORT.");
      server.Host = host;
      // Port 0 asks for a free port; the port actually bound reaches the callback given to Serve.
      server.Port = uint16_t(Number(a, v.substr(colon + 1), 0, 65535));
    } else if (a == "--play") {
      struct stat st{};
      if (stat(v.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Usage("--play needs a folder: " + v);
      service.PlayDir = v;
    } else if (a == "--db") {
      db = v;
    } else if (a == "--db-timeout") {
      storeOptions.TimeoutMs = Number(a, v, 1, 600) * 1000;
    } else if (a == "--session-time") {
      service.SessionWindowMs = Number(a, v, 1, 7 * 24 * 3600) * 1000;
    } else if (a == "--max-upload") {
      service.MaxUpload = size_t(Number(a, v, 1024, 64 << 20));
      // The body limit is the upload limit plus 65536 bytes of room, and it changes only when
      // --max-upload is given.
      server.MaxBody = service.MaxUpload + 65536;
    } else if (a == "--verify-threads") {
      service.VerifyThreads = int(Number(a, v, 1, 256));
    } else if (a == "--queue") {
      service.MaxWaiting = int(Number(a, v, 0, 4096));
    } else if (a == "--queue-per-address") {
      service.QueuePerAddress = int(Number(a, v, 0, 4096));
    } else if (a == "--verify-share") {
      service.VerifyShareMs = Number(a, v, 0, 3600) * 1000;
    } else if (a == "--rate") {
      service.RatePerMinute = double(Number(a, v, 0, 1000000));
    } else if (a == "--burst") {
      service.RateBurst = double(Number(a, v, 1, 1000000));
    } else if (a == "--read-rate") {
      service.ReadRatePerMinute = double(Number(a, v, 0, 10000000));
    } else if (a == "--read-burst") {
      service.ReadBurst = double(Number(a, v, 1, 10000000));
    } else if (a == "--max-connections") {
      server.MaxConnections = size_t(Number(a, v, 1, 1000000));
    } else if (a == "--max-per-address") {
      server.MaxPerAddress = size_t(Number(a, v, 1, 1000000));
    } else if (a == "--trusted-proxy") {
      auto net = ParseNetwork(v);
      if (!net) Usage("--trusted-proxy needs an address or a network such as 127.0.0.1 or 10.0.0.0/8: " + v);
      server.TrustedProxies.push_back(*net);
    } else if (a == "--request-time") {
      server.RequestTime = std::chrono::seconds(Number(a, v, 1, 3600));
    } else if (a == "--idle-time") {
      server.IdleTime = std::chrono::seconds(Number(a, v, 1, 3600));
    } else if (a == "--stop-time") {
      server.StopTime = std::chrono::seconds(Number(a, v, 1, 3600));
    } else {
      Usage("unknown option: " + a);
    }
  }
  // Computed after all options are read, so a later --queue or --verify-threads still counts; for
  // example, 64 waiting and 8 verifier threads give 88 workers.
  server.Workers = service.MaxWaiting + service.VerifyThreads + 16;
  // A file that grows past the size limit fails its write (a full disk to the database) instead
  // of ending the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // Room for every connection the server may hold, the database's files and the game's folder.
  rlimit files{};
  // The soft open-file limit is raised to the hard one; if setrlimit fails, the old limit stays in
  // force.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  // DefaultDatabase runs only without --db, so its folder is created only then.
  if (db.empty()) db = DefaultDatabase();
  std::unique_ptr<TStore> store;
  try {
    // A TStoreError while opening is reported and exits with status 1.
    store = OpenStore(db, storeOptions);
  } catch (const TStoreError& e) {
    std::cerr << "wynball-hof: " << e.what() << "\n";
    return 1;
  }
  // hall holds a reference to *store; store was declared first, so it is destroyed after hall.
  THallOfFame hall(*store, service);
  try {
    // Serve runs until the server stops. The callback prints the address once the port is known,
    // putting brackets around IPv6 hosts and hiding any database password.
    Serve(hall, server, [&](uint16_t port) {
      const bool v6 = server.Host.find(':') != std::string::npos;
      std::cout << "wynball-hof: hall of fame at http://" << (v6 ? "[" : "") << server.Host << (v6 ? "]" : "")
                << ":" << port << "/ (database: " << Shown(db) << ")" << std::endl;
    });
  } catch (const std::exception& e) {
    std::cerr << "wynball-hof: " << e.what() << "\n";
    return 1;
  }
}
