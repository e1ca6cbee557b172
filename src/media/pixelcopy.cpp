/*
 * Converts 5-6-5 pixels to 32-bit through SDL's own pixel converter.
 */
#include "media/pixelcopy.h"

#include <SDL.h>

namespace wv {

bool ExpandRgb565BySdl(const uint16_t* s, uint32_t* d, int w, int h) {
  return SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB565, s, w * 2, SDL_PIXELFORMAT_ABGR8888, d, w * 4) == 0;
}

}  // namespace wv
