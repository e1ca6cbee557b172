// wynball-hof: the hall of fame of Wynball Vezozozi. Takes recorded rounds over HTTP, replays
// each one, and ranks those that hold up.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    "Aufruf: wynball-hof [OPTION]...\n"
    "Die Ruhmeshalle von Wynball Vezozozi: nimmt Aufnahmen von Runden an, spielt sie nach und führt die Bestenlisten.\n"
    "\n"
    "  --listen HOST:PORT     lauscht hier (Vorgabe 127.0.0.1:8080; Port 0: ein freier)\n"
    "  --db DATENBANK         sqlite:PFAD, PFAD oder postgresql://… (Vorgabe: hall-of-fame.sqlite im\n"
    "                         Datenordner, $STATE_DIRECTORY oder ${XDG_DATA_HOME:-~/.local/share}/wynball-vezozozi)\n"
    "  --session-time SEK     so lange nach ihrem Beginn nimmt eine Sitzung ihre Runde an (Vorgabe 1800)\n"
    "  --max-upload BYTES     größte Aufnahme (Vorgabe 1048576)\n"
    "  --verify-threads N     so viele Aufnahmen werden zugleich geprüft (Vorgabe: Zahl der Kerne)\n"
    "  --queue N              so viele Aufnahmen warten höchstens auf die Prüfung (Vorgabe 64)\n"
    "  --rate N               Einsendungen und Sitzungen je Adresse und Minute (Vorgabe 30; 0: unbegrenzt)\n"
    "  --burst N              so viele davon auf einmal (Vorgabe 20)\n"
    "  --max-connections N    offene Verbindungen insgesamt (Vorgabe 1024)\n"
    "  --max-per-address N    offene Verbindungen je Adresse (Vorgabe 64)\n"
    "  --play ORDNER          bietet das Spiel im Browser (./browser baut es nach build/browser) unter /play/ an\n"
    "  --help                 zeigt diese Hilfe\n"
    "  --version              zeigt die Version\n";

[[noreturn]] void Usage(const std::string& message) {
  std::cerr << "wynball-hof: " << message << "\n" << "Mehr mit: wynball-hof --help\n";
  std::exit(2);
}

int64_t Number(const std::string& option, const std::string& value, int64_t lo, int64_t hi) {
  auto v = ParseNumber(value, lo, hi);
  if (!v) Usage(option + " braucht eine Zahl von " + std::to_string(lo) + " bis " + std::to_string(hi) + ".");
  return *v;
}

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
  if (const char* state = std::getenv("STATE_DIRECTORY"); state && *state) {
    dir = state;
    if (const size_t colon = dir.find(':'); colon != std::string::npos) dir.resize(colon);
  } else if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') {
    dir = std::string(data) + "/wynball-vezozozi";
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    dir = std::string(home) + "/.local/share/wynball-vezozozi";
  } else {
    Usage("Kein Datenordner bekannt (weder HOME noch XDG_DATA_HOME): bitte --db angeben.");
  }
  if (!MakeDirs(dir)) {
    std::cerr << "wynball-hof: Der Datenordner " << dir << " lässt sich nicht anlegen: " << std::strerror(errno)
              << "\n";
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
  const unsigned cores = std::thread::hardware_concurrency();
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
    if (i + 1 >= argc) Usage("Unbekannte Option oder fehlender Wert: " + a);
    const std::string v = argv[++i];
    if (a == "--listen") {
      const size_t colon = v.rfind(':');
      if (colon == std::string::npos) Usage("--listen braucht HOST:PORT.");
      std::string host = v.substr(0, colon);
      if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
      if (host.empty()) Usage("--listen braucht HOST:PORT.");
      server.Host = host;
      server.Port = uint16_t(Number(a, v.substr(colon + 1), 0, 65535));
    } else if (a == "--play") {
      struct stat st{};
      if (stat(v.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) Usage("--play braucht einen Ordner: " + v);
      service.PlayDir = v;
    } else if (a == "--db") {
      db = v;
    } else if (a == "--session-time") {
      service.SessionWindowMs = Number(a, v, 1, 7 * 24 * 3600) * 1000;
    } else if (a == "--max-upload") {
      service.MaxUpload = size_t(Number(a, v, 1024, 64 << 20));
      server.MaxBody = service.MaxUpload + 65536;
    } else if (a == "--verify-threads") {
      service.VerifyThreads = int(Number(a, v, 1, 256));
    } else if (a == "--queue") {
      service.MaxWaiting = int(Number(a, v, 0, 4096));
    } else if (a == "--rate") {
      service.RatePerMinute = double(Number(a, v, 0, 1000000));
    } else if (a == "--burst") {
      service.RateBurst = double(Number(a, v, 1, 1000000));
    } else if (a == "--max-connections") {
      server.MaxConnections = size_t(Number(a, v, 1, 1000000));
    } else if (a == "--max-per-address") {
      server.MaxPerAddress = size_t(Number(a, v, 1, 1000000));
    } else {
      Usage("Unbekannte Option: " + a);
    }
  }
  server.Workers = service.MaxWaiting + service.VerifyThreads + 16;
  if (db.empty()) db = DefaultDatabase();
  std::unique_ptr<TStore> store;
  try {
    store = OpenStore(db);
  } catch (const TStoreError& e) {
    std::cerr << "wynball-hof: " << e.what() << "\n";
    return 1;
  }
  THallOfFame hall(*store, service);
  try {
    Serve(hall, server, [&](uint16_t port) {
      const bool v6 = server.Host.find(':') != std::string::npos;
      std::cout << "wynball-hof: Ruhmeshalle auf http://" << (v6 ? "[" : "") << server.Host << (v6 ? "]" : "")
                << ":" << port << "/ (Datenbank: " << Shown(db) << ")" << std::endl;
    });
  } catch (const std::exception& e) {
    std::cerr << "wynball-hof: " << e.what() << "\n";
    return 1;
  }
}
