// Where the game keeps its files on Windows: its music, font and web page beside the program,
// wherever it was installed or unpacked; the player's table, recordings and settings in
// %APPDATA%\wynball-vezozozi, whatever folder the game was started from.
#include "common/files.h"
#include "common/places.h"
#include "shell/paths.h"

namespace wv {

TGamePaths CurrentGamePaths() {
  TGamePaths p;
  // The player's folder is made at start, as for an installed game elsewhere.
  p.installed = true;
  const std::string exe = ProgramFile();
  std::string dir = exe.empty() ? std::string(".") : DirName(exe);
  if (!IsPathSeparator(dir.back())) dir += '\\';
  p.programDir = dir;
  const std::string folder = PlayerFolder();
  if (folder.empty()) return p;  // no data folder at all
  p.dataDir = folder + "\\";
  p.scoreFile = p.dataDir + "score.hsf";
  return p;
}

std::string MakeDataFolder(const std::string& dir) {
  if (dir.empty())
    return "Es gibt keinen Ordner für die Spielstände: Windows nennt keinen Ordner für Anwendungsdaten "
           "(%APPDATA%). Die Highscore-Tabelle wird nur für dieses Spiel im Speicher gehalten.";
  std::string why = MakeFolder(dir);
  if (why.empty()) return "";
  // "Der Ordner ..." becomes "Der Ordner für die Spielstände ...".
  why.insert(std::string("Der Ordner ").size(), "für die Spielstände ");
  return why + ". Die Highscore-Tabelle wird nur für dieses Spiel im Speicher gehalten; gib dem Ordner darüber "
               "Schreibrechte.";
}

}  // namespace wv
