// Which hall-of-fame server the game reports to: given once on the command line
// (--hall-of-fame URL) or in a one-line file in the player's configuration folder,
// ${XDG_CONFIG_HOME:-~/.config}/wynball-vezozozi/hall-of-fame (on Windows in
// %APPDATA%\wynball-vezozozi). Without either the game plays exactly as it does offline.
#pragma once
#include <string>
#include <string_view>

namespace wv::halloffame {

// The configuration file's path from XDG_CONFIG_HOME and HOME (either may be empty); a relative
// XDG_CONFIG_HOME is ignored as XDG asks. Empty when neither names an absolute folder.
std::string ConfigFilePath(std::string_view xdgConfigHome, std::string_view home);
// The path for this process (config_posix.cpp: from the environment, HOME else the password
// database; config_windows.cpp: hall-of-fame in %APPDATA%\wynball-vezozozi).
std::string ConfigFilePath();
// The file as the player's help names it ("~/.config/wynball-vezozozi/hall-of-fame").
std::string ShownConfigFilePath();

// A server address as the game uses it: http:// or https://, a host, an optional port and path,
// no spaces, control characters, query or fragment; trailing slashes are dropped, so
// "/api/..." can be appended. Returns the address, or empty with why set (German).
std::string NormaliseServerUrl(std::string_view text, std::string& why);

struct TSetting {
  std::string Url;    // empty: no hall of fame
  std::string Error;  // German, for the player: the setting is broken and was not used
};

// The contents of the configuration file: blank lines and lines starting with '#' are skipped,
// the one other line is the address (surrounding spaces ignored). No such line: no server.
TSetting ParseConfigText(std::string_view text, const std::string& path);
// Reads the file at path (a missing file or path: no server, no error).
TSetting ReadConfigFile(const std::string& path);

}  // namespace wv::halloffame
