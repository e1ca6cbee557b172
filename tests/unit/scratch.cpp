/*
 * Gives the unit tests the same helpers on every platform: a new folder with a random name under
 * the system temporary folder, setting and clearing environment variables, and making FIFOs and
 * bound Unix sockets. On Windows the special-file helpers always return false and kHasSpecialFiles
 * is false, so callers check that flag before relying on them.
 */
#include "scratch.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <stdlib.h>
#else
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace wv::test {
namespace fs = std::filesystem;

fs::path MakeScratchDir(const std::string& prefix) {
  // Seeded once per process from random_device, so separate runs draw different folder names.
  static std::mt19937_64 draw{std::random_device{}()};
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    std::string name = prefix + "-";
    for (int i = 0; i < 6; ++i) name += letters[draw() % (sizeof letters - 1)];
    const fs::path dir = fs::temp_directory_path() / name;
    std::error_code ec;
    // create_directory returns false, possibly with ec set, when the name already exists; the loop
    // then draws another name, and gives up with abort after 1000 tries.
    if (fs::create_directory(dir, ec)) return dir;
  }
  std::fprintf(stderr, "no scratch folder for %s\n", prefix.c_str());
  std::abort();
}

#ifdef _WIN32
void SetEnv(const char* name, const char* value, bool overwrite) {
  if (!overwrite && std::getenv(name)) return;
  _putenv_s(name, value);
}
void UnsetEnv(const char* name) { _putenv_s(name, ""); }
const bool kHasSpecialFiles = false;
bool MakeFifo(const fs::path&) { return false; }
bool MakeSocket(const fs::path&) { return false; }
#else
void SetEnv(const char* name, const char* value, bool overwrite) { ::setenv(name, value, overwrite ? 1 : 0); }
void UnsetEnv(const char* name) { ::unsetenv(name); }
const bool kHasSpecialFiles = true;
bool MakeFifo(const fs::path& path) { return ::mkfifo(path.c_str(), 0644) == 0; }
bool MakeSocket(const fs::path& path) {
  const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (s < 0) return false;
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return bound;
}
#endif

}  // namespace wv::test
