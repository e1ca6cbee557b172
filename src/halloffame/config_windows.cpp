/*
 * Places the configuration file in the player's folder, with no path when that folder is unknown.
 */
#include "common/places.h"
#include "halloffame/config.h"

namespace wv::halloffame {

std::string ConfigFilePath() {
  const std::string folder = PlayerFolder();
  return folder.empty() ? "" : folder + "\\hall-of-fame";
}

std::string ShownConfigFilePath() { return "%APPDATA%\\wynball-vezozozi\\hall-of-fame"; }

}  // namespace wv::halloffame
