// The glyph sheet of the large decorative texts: golden letters with a dark outline, one per
// 48x23 cell, each at the left edge of its cell and no wider than the text drawer's table says.
#include <algorithm>
#include <cmath>

#include "pic_art.h"
#include "pic_font.h"

namespace gen::art {

const std::vector<GlyphCell>& GlyphTable() {
  static const std::vector<GlyphCell> table = {
      {' ', 0, 0, 8},   {'!', 1, 0, 8},   {'"', 2, 0, 17},  {',', 0, 1, 8},   {'(', 2, 1, 15},  {')', 3, 1, 15},
      {':', 5, 1, 7},   {'-', 1, 2, 15},  {'.', 2, 2, 8},   {'0', 4, 2, 21},  {'1', 5, 2, 14},  {'2', 0, 3, 18},
      {'3', 1, 3, 16},  {'4', 2, 3, 21},  {'5', 3, 3, 19},  {'6', 4, 3, 19},  {'7', 5, 3, 21},  {'8', 0, 4, 17},
      {'9', 1, 4, 19},  {'A', 3, 5, 25},  {'B', 4, 5, 20},  {'C', 5, 5, 22},  {'D', 0, 6, 23},  {'E', 1, 6, 22},
      {'F', 2, 6, 21},  {'G', 3, 6, 21},  {'H', 4, 6, 25},  {'I', 5, 6, 12},  {'J', 0, 7, 15},  {'K', 1, 7, 21},
      {'L', 2, 7, 22},  {'M', 3, 7, 35},  {'N', 4, 7, 24},  {'O', 5, 7, 23},  {'P', 0, 8, 20},  {'Q', 1, 8, 23},
      {'R', 2, 8, 21},  {'S', 3, 8, 20},  {'T', 4, 8, 24},  {'U', 5, 8, 22},  {'V', 0, 9, 25},  {'W', 1, 9, 38},
      {'X', 2, 9, 21},  {'Y', 3, 9, 21},  {'Z', 4, 9, 22},
  };
  return table;
}

namespace {

constexpr int kSs = 4;            // supersampling of a glyph
constexpr int kBigPx = 240;       // size the glyphs are rendered at before they are shrunk
constexpr float kBaseline = 21.f; // baseline row of letters and digits in the cell
constexpr float kCap = 19.f;      // cap height in the cell
constexpr float kOutline = 1.35f;

}  // namespace

Picture MakeFont() {
  Picture p = MakePicture("font", 263, 230, 0, 0);
  SetKey(p, 0, 0, 0);
  const std::string face = "Serif-Bold";
  int ascent = 0;
  const Mask capH = Crop(TextMask(face, kBigPx, "H"));
  const float k = kCap / float(capH.h);  // big pixels to cell pixels
  const Ramp fill{{0.f, pal::kGoldLight}, {0.3f, pal::kGold}, {0.75f, pal::kGoldDeep}, {1.f, Rgb(200, 104, 30)}};
  for (const GlyphCell& g : GlyphTable()) {
    if (g.ch == ' ') continue;
    const Mask full = TextMask(face, kBigPx, std::string(1, g.ch), &ascent);
    // Ink box in the big rendering.
    int x0 = full.w, y0 = full.h, x1 = -1, y1 = -1;
    for (int y = 0; y < full.h; ++y)
      for (int x = 0; x < full.w; ++x)
        if (full.At(x, y) > 0.01f) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    const Mask ink = Crop(full);
    // Height in the cell, shrunk if the glyph (parentheses) would not fit in 23 rows.
    float ky = k;
    const float room = 23.f - 2 * kOutline - 0.6f;
    if (float(ink.h) * ky > room) ky = room / float(ink.h);
    float top = kBaseline - float(ascent - y0) * ky;
    const float h = float(ink.h) * ky;
    top = std::clamp(top, kOutline + 0.3f, 23.f - kOutline - 0.3f - h);
    // Width: fill the table's width (less the outline), condensing or widening within limits.
    const float avail = float(g.width) - 2 * kOutline - 0.4f;
    float w = float(ink.w) * k;
    w = std::clamp(avail, w * 0.55f, w * 1.4f);
    w = std::min(w, avail);
    const float left = (float(g.width) - w) / 2.f;
    const Mask m = Resample(ink, std::max(1, int(std::lround(w * kSs))), std::max(1, int(std::lround(h * kSs))));
    const Mask o = Dilate(m, kOutline * kSs);
    const float pad = float((o.w - m.w) / 2) / float(kSs);
    Canvas c(g.width, 23, kSs);
    c.DrawMask(o, left - pad, top - pad, Solid(pal::kInk));
    c.DrawMask(m, left, top, Vertical(kBaseline - kCap, kBaseline, fill));
    Mask bev = m;
    for (int yy = 0; yy < m.h; ++yy)
      for (int xx = 0; xx < m.w; ++xx)
        bev.a[size_t(yy) * size_t(m.w) + size_t(xx)] = m.At(xx, yy) * (1.f - m.At(xx, yy - kSs));
    c.DrawMask(bev, left, top, Solid(Rgb(255, 255, 236)), 0.5f);
    Put(p, c, g.col * 48, g.row * 23, Flatten{0.5f, true, pal::kInk});
  }
  // Everything the glyphs did not cover is plain black.
  return p;
}

}  // namespace gen::art
