// The main menu: five picture entries under the logo, one selected, and a description line of
// the selected entry at the bottom of the screen.
#pragma once
#include <cstdint>
#include <string>

#include "media/display.h"
#include "media/imagelist.h"

namespace wv {

class Tmenue {
 public:
  uint8_t ItemCount = 5;
  uint8_t Selected = 1;
  uint8_t ItemLeft = 160;
  uint8_t ItemTop = 210;
  // Shown (Windows-1252) in the description line instead of the entry's description while not
  // empty: a setting just changed, a web page no browser took, a table that is not saved.
  std::string Notice;

  // Moves the selection for Up and Down (wrapping) and returns the chosen entry for Enter, else 0.
  uint8_t HandleKey(uint16_t key);
  // Draws the whole menu screen and flips the display.
  void Draw(TDXDraw& display, TDXImageList& pictures);
  // The description line of an entry ("Error: Illegal Selection" for any other value).
  static std::string Description(int entry);
};

}  // namespace wv
