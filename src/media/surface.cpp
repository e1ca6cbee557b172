#include "media/surface.h"

#include <algorithm>
#include <cstring>

namespace wv {

void TSurface::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(size_t(width_) * size_t(height_), 0);
}

void TSurface::Fill(uint16_t colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }

void DrawRect(TSurface& dest, int x, int y, const TRect& src, const TSurface& source, bool transparent) {
  // Clip the source rectangle to the source surface, then the destination to dest.
  int sl = std::max(src.Left, 0), st = std::max(src.Top, 0);
  int sr = std::min(src.Right, source.Width()), sb = std::min(src.Bottom, source.Height());
  x += sl - src.Left;
  y += st - src.Top;
  if (x < 0) { sl -= x; x = 0; }
  if (y < 0) { st -= y; y = 0; }
  sr = std::min(sr, sl + (dest.Width() - x));
  sb = std::min(sb, st + (dest.Height() - y));
  if (sl >= sr || st >= sb) return;
  const int w = sr - sl;
  const bool keyed = transparent && source.Transparent;
  const uint16_t key = source.TransparentKey;
  for (int row = st; row < sb; ++row) {
    const uint16_t* s = source.Row(row) + sl;
    uint16_t* d = dest.Row(y + row - st) + x;
    if (!keyed) {
      std::memcpy(d, s, size_t(w) * 2);
      continue;
    }
    for (int i = 0; i < w; ++i)
      if (s[i] != key) d[i] = s[i];
  }
}

}  // namespace wv
