// Where the running program and the player's files are, as the platform names them. Paths are
// UTF-8. On POSIX systems the player's files follow the XDG rules (each file's own function
// decides: SettingsFilePath, the hall of fame's ConfigFilePath, the shell's DecideGamePaths); on
// Windows they all live in one folder of the player's roaming application data.
#pragma once
#include <string>

namespace wv {

// The running program's own file, absolute; "" when the system does not tell.
std::string ProgramFile();

// The player's home folder: $HOME, else the account's home folder ("" when there is none);
// on Windows the profile folder.
std::string HomeFolder();

// Windows: the game's folder for the player's files, %APPDATA%\wynball-vezozozi (not made
// here); "" when the system names no application data folder. Elsewhere always "".
std::string PlayerFolder();

// A path in the player's folder as the player is shown it: on Windows with %APPDATA% for the
// application data folder (shorter, and the same on every computer); elsewhere as it is.
std::string ShownPlayerPath(const std::string& path);

// The settings file for this process: $XDG_CONFIG_HOME/wynball-vezozozi/settings.conf (see
// SettingsFilePath), on Windows settings.conf in PlayerFolder(); "" when there is no folder.
std::string SettingsFile();

}  // namespace wv
