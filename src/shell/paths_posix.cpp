// Where the game keeps its files on POSIX systems: the build tree's working directory, or, for
// an installed game, the install's share folder and the player's XDG data folder.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "common/places.h"
#include "shell/paths.h"

#ifndef WYNBALL_BIN_TO_SHARE
#define WYNBALL_BIN_TO_SHARE "../share/wynball-vezozozi"
#endif
#ifndef WYNBALL_COMMAND
#define WYNBALL_COMMAND "wynball-vezozozi"
#endif

namespace wv {
namespace fs = std::filesystem;

TPathInputs CurrentPathInputs() {
  TPathInputs in;
  std::error_code ec;
  in.exe = ProgramFile();
  const fs::path cwd = fs::current_path(ec);
  in.cwd = ec ? std::string(".") : cwd.string();
  if (const char* x = std::getenv("XDG_DATA_HOME")) in.xdgDataHome = x;
  in.home = HomeFolder();
  in.binToShare = WYNBALL_BIN_TO_SHARE;
  in.command = WYNBALL_COMMAND;
  const std::string share = ShareDirOf(in);
  in.shareExists = !share.empty() && fs::is_directory(share, ec);
  return in;
}

TGamePaths CurrentGamePaths() { return DecideGamePaths(CurrentPathInputs()); }

std::string MakeDataFolder(const std::string& dir) {
  if (dir.empty())
    return "Es gibt keinen Ordner für die Spielstände: weder XDG_DATA_HOME noch HOME nennen einen "
           "absoluten Pfad. Die Highscore-Tabelle wird nur für dieses Spiel im Speicher gehalten.";
  std::string why = MakeFolder(dir);
  if (why.empty()) return "";
  // "Der Ordner ..." becomes "Der Ordner für die Spielstände ...".
  why.insert(std::string("Der Ordner ").size(), "für die Spielstände ");
  return why + ". Die Highscore-Tabelle wird nur für dieses Spiel im Speicher gehalten; gib dem Ordner darüber "
               "Schreibrechte oder setze XDG_DATA_HOME auf einen Ordner, in den du schreiben darfst.";
}

}  // namespace wv
