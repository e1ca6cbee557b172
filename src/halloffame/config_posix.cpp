/*
 * Finds the configuration file from XDG_CONFIG_HOME and the home folder, and gives the path the
 * help shows.
 */
#include <cstdlib>

#include "common/places.h"
#include "halloffame/config.h"

namespace wv::halloffame {

std::string ConfigFilePath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  return ConfigFilePath(xdg ? xdg : "", HomeFolder());
}

std::string ShownConfigFilePath() { return "~/.config/wynball-vezozozi/hall-of-fame"; }

}  // namespace wv::halloffame
