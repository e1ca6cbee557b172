// The application icon the program carries, the same drawing as the icons it installs for the
// desktop, and the window icon made from it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct SDL_Window;

namespace wv {

struct TWindowIcon {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // straight alpha, row by row; empty when the data is damaged
};

// Parses "u32 width, u32 height (little-endian), width*height RGBA pixels".
TWindowIcon ParseWindowIcon(const uint8_t* data, size_t size);
// The icon linked into the program, parsed once.
const TWindowIcon& EmbeddedWindowIcon();
// Gives the window the icon, shown by the window manager, task bar and task switcher.
void SetGameWindowIcon(SDL_Window* window);

}  // namespace wv
