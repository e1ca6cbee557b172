// Direct pixel writing into a locked surface: lock once, put any number of pixels, unlock.
// Pixels outside the surface are skipped; without a successful lock nothing is written.
#pragma once
#include <cstdint>

#include "media/surface.h"

namespace wv {

// Locks the surface for writing. greenMask tells the pixel layout: 0x07E0 is 5-6-5, anything
// else is taken as 5-5-5. Returns false when the surface cannot be locked (no pixels).
bool LockSurface(TSurface& surface, uint32_t greenMask = 0x07E0);
void PutPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b);
void UnlockSurface();

// The packed value PutPixel writes, for the given layout (0 = 5-6-5, 1 = 5-5-5).
constexpr uint16_t PackPixel(uint8_t r, uint8_t g, uint8_t b, int greenShift) {
  return uint16_t(((r >> 3) << (11 - greenShift)) | ((g >> (2 + greenShift)) << 5) | (b >> 3));
}

}  // namespace wv
