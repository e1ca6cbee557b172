// The help screen: every key and pad button of the game in one table, and the settings below
// it, which the player changes here with the arrow keys or the pad (and in the menu with F5 to
// F9). Opened from the menu with F1 or the pad's north button.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "media/display.h"
#include "media/imagelist.h"

namespace wv {

// One line of the controls table (Windows-1252): what it does, the keys, the pad's buttons.
struct TControlsRow {
  const char* action;
  const char* keys;
  const char* pad;
};
// The table as the help screen shows it. The web page, the man page and the README show the same.
const std::vector<TControlsRow>& ControlsTable();

// The settings rows of the help screen.
enum THelpSetting : uint8_t { hsMusic, hsEffects, hsPicture, hsWindow, hsCount };

class THelpScreen {
 public:
  uint8_t Selected = hsMusic;  // the settings row the arrows change
  // The values shown beside the settings rows (Windows-1252), in THelpSetting order.
  std::array<std::string, hsCount> Values;
  // Where the settings are kept ("Gespeichert in ~/..."), or that they are not.
  std::string FileLine;
  // A line under the settings: what a change did, or why the settings are not saved.
  std::string Notice;

  // Up and Down move between the settings rows (wrapping). Returns the change asked for the
  // selected row: -1 for Left, +1 for Right, Enter and Space, 0 otherwise.
  int HandleKey(uint16_t key);
  // Draws the whole screen and flips the display.
  void Draw(TDXDraw& display, TDXImageList& pictures) const;
  // The settings rows' names (Windows-1252).
  static const char* SettingName(int row);
};

// A path under home written with "~" as the player knows it.
std::string HomeRelative(const std::string& path, const std::string& home);

}  // namespace wv
