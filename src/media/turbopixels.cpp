#include "media/turbopixels.h"

namespace wv {
namespace {

// The one lock state shared by all callers.
struct LockState {
  uint16_t* pixels = nullptr;  // null unless a lock succeeded
  int32_t pitch = 0;           // pixels per row
  int32_t maxX = -1, maxY = -1;
  int greenShift = 0;
} g_lock;

}  // namespace

bool LockSurface(TSurface& surface, uint32_t greenMask) {
  g_lock = LockState{};
  g_lock.greenShift = greenMask == 0x07E0 ? 0 : 1;
  if (surface.Width() <= 0 || surface.Height() <= 0) return false;
  g_lock.pixels = surface.Pixels().data();
  g_lock.pitch = surface.Pitch();
  g_lock.maxX = surface.Width() - 1;
  g_lock.maxY = surface.Height() - 1;
  return true;
}

void PutPixel(int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
  // Without a successful lock there is no address to write to: the pixel is skipped.
  if (!g_lock.pixels) return;
  if (x < 0 || x > g_lock.maxX || y < 0 || y > g_lock.maxY) return;
  g_lock.pixels[size_t(y) * size_t(g_lock.pitch) + size_t(x)] = PackPixel(r, g, b, g_lock.greenShift);
}

void UnlockSurface() { g_lock = LockState{}; }

}  // namespace wv
