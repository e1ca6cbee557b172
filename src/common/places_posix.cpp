#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/places.h"
#include "common/settings.h"

#ifndef WYNBALL_COMMAND
#define WYNBALL_COMMAND "wynball-vezozozi"
#endif

namespace wv {

std::string ProgramFile() {
#ifdef __EMSCRIPTEN__
  // In a browser the page's data is laid out as an installed game: the program's share folder
  // holds the music and the web page, and the player's data folder (kept in the browser's
  // storage) the table and the recordings.
  return "/app/bin/" WYNBALL_COMMAND;
#else
  // /proc/self/exe names the real program, wherever the tree was unpacked or moved to.
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
#endif
}

std::string HomeFolder() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "";
}

std::string PlayerFolder() { return ""; }

std::string ShownPlayerPath(const std::string& path) { return path; }

std::string SettingsFile() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  return SettingsFilePath(configHome ? configHome : "", HomeFolder());
}

}  // namespace wv
