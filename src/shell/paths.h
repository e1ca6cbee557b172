// Where the game keeps its files (paths_posix.cpp, paths_windows.cpp). Started from the build
// tree, everything lives in the working directory. Installed (the program runs as <prefix>/bin/wynball-vezozozi beside its share
// folder), the highscore table lives in the player's data folder and the music and the web page
// come from the install's share folder, whatever folder the game was started from.
#pragma once
#include <string>

namespace wv {

struct TGamePaths {
  bool installed = false;
  std::string programDir;  // music and web page, with a trailing "/"
  std::string dataDir;     // the highscore table's folder, with a trailing "/"
  std::string scoreFile;   // the highscore file
};

// What the decision depends on, gathered from the process (see CurrentPathInputs).
struct TPathInputs {
  std::string exe;          // the running program's absolute path ("" when unknown)
  std::string cwd;          // the working directory
  std::string xdgDataHome;  // $XDG_DATA_HOME
  std::string home;         // $HOME, or the account's home folder
  std::string binToShare;   // the share folder relative to the program's folder
  std::string command;      // the installed program's file name
  bool shareExists = false; // whether <exe folder>/<binToShare> is a folder
};

// The exe folder joined with binToShare, normalised; "" without an exe path.
std::string ShareDirOf(const TPathInputs& in);
// Decides where the files are. Installed means: the program has the installed name and its
// share folder exists. An installed game without any usable data folder (no absolute
// XDG_DATA_HOME and no home) gets an empty dataDir.
TGamePaths DecideGamePaths(const TPathInputs& in);
// The inputs of the running process (POSIX systems).
TPathInputs CurrentPathInputs();
// Where the running game keeps its files: DecideGamePaths(CurrentPathInputs()) on POSIX systems;
// on Windows the program's folder and %APPDATA%\wynball-vezozozi (always "installed").
TGamePaths CurrentGamePaths();

// Creates the player's data folder and its missing parents (new ones only for the owner, as the
// XDG rules ask). Returns "" on success, otherwise a German message for the player naming the
// folder and why.
std::string MakeDataFolder(const std::string& dir);
// Creates a folder and its missing parents as MakeDataFolder does. Returns "" on success,
// otherwise a German sentence naming the folder and why ("Der Ordner \"...\" kann nicht angelegt
// werden (Zugriff verweigert)"), without a full stop.
std::string MakeFolder(const std::string& dir);

}  // namespace wv
