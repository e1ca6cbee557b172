#include "media/surface.h"

#include <algorithm>
#include <cstring>

#include "media/pixelcopy.h"

namespace wv {

void TSurface::SetSize(int width, int height) {
  width_ = std::max(0, width);
  height_ = std::max(0, height);
  pixels_.assign(size_t(width_) * size_t(height_), 0);
}

void TSurface::Fill(uint16_t colour) { std::fill(pixels_.begin(), pixels_.end(), colour); }

void DrawRect(TSurface& dest, int x, int y, const TRect& src, const TSurface& source, bool transparent) {
  // Clip the source rectangle to the source surface, then the destination to dest. Worked out in
  // 64 bits, so no position or rectangle, however far off, can overflow.
  int64_t sl = std::max(src.Left, 0), st = std::max(src.Top, 0);
  int64_t sr = std::min(src.Right, source.Width()), sb = std::min(src.Bottom, source.Height());
  int64_t dx = int64_t(x) + (sl - src.Left), dy = int64_t(y) + (st - src.Top);
  if (dx < 0) { sl -= dx; dx = 0; }
  if (dy < 0) { st -= dy; dy = 0; }
  sr = std::min(sr, sl + (dest.Width() - dx));
  sb = std::min(sb, st + (dest.Height() - dy));
  if (sl >= sr || st >= sb) return;
  x = int(dx);
  y = int(dy);
  const int w = int(sr - sl);
  const bool keyed = transparent && source.Transparent;
  const uint16_t key = source.TransparentKey;
  for (int row = int(st); row < int(sb); ++row) {
    const uint16_t* s = source.Row(row) + sl;
    uint16_t* d = dest.Row(y + row - int(st)) + x;
    if (!keyed) {
      CopyPixels(d, s, size_t(w));
      continue;
    }
    // Written as a select rather than a skipped store, so the compiler copies whole vectors: a
    // keyed pixel stores back what dest already holds.
    for (int i = 0; i < w; ++i) {
      const uint16_t c = s[i];
      d[i] = c == key ? d[i] : c;
    }
  }
}

}  // namespace wv
