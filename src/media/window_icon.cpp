/*
 * Turns the icon data linked into the program into a block of RGBA pixels and hands it to SDL as
 * the window icon.
 */
#include "media/window_icon.h"

#include <SDL.h>

#ifndef __EMSCRIPTEN__
extern "C" {
extern const uint8_t wynball_icon_begin[];
extern const uint8_t wynball_icon_end[];
}
#endif

namespace wv {

TWindowIcon ParseWindowIcon(const uint8_t* data, size_t size) {
  TWindowIcon icon;
  if (size < 8) return icon;
  auto u32 = [&](size_t at) {
    return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
  };
  const uint32_t w = u32(0), h = u32(4);
  // The header must match the data exactly. A 32 by 32 icon needs 8 + 32*32*4 = 4104 bytes;
  // anything else gives an empty icon, which SetGameWindowIcon skips. Sides of at most 1024 keep
  // w*h*4 far inside size_t.
  if (w == 0 || h == 0 || w > 1024 || h > 1024 || size - 8 != size_t(w) * h * 4) return icon;
  icon.width = int(w);
  icon.height = int(h);
  icon.rgba.assign(data + 8, data + size);
  return icon;
}

const TWindowIcon& EmbeddedWindowIcon() {
#ifdef __EMSCRIPTEN__
  static const TWindowIcon icon;  // a page's icon is its own
#else
  static const TWindowIcon icon = ParseWindowIcon(wynball_icon_begin, size_t(wynball_icon_end - wynball_icon_begin));
#endif
  return icon;
}

void SetGameWindowIcon(SDL_Window* window) {
  const TWindowIcon& icon = EmbeddedWindowIcon();
  if (!window || icon.rgba.empty()) return;
  // The surface only points at the static icon's pixels, so freeing it leaves them intact.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon.rgba.data()), icon.width, icon.height,
                                                      32, icon.width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!s) return;  // the window keeps the desktop's default icon
  SDL_SetWindowIcon(window, s);
  SDL_FreeSurface(s);
}

}  // namespace wv
