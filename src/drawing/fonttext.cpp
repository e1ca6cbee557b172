#include "drawing/fonttext.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace wv {
namespace {

constexpr int kCellWidth = 48;
constexpr TGlyph kUnknownGlyph{0, 0, 17};

constexpr TGlyph Cell(int column, int row, int width) {
  return TGlyph{column * kCellWidth, row * kGlyphHeight, width};
}

// Glyph of every 8-bit code; zero width marks a character without a glyph.
constexpr std::array<TGlyph, 256> MakeGlyphTable() {
  std::array<TGlyph, 256> t{};
  t[' '] = Cell(0, 0, 8);
  t['!'] = Cell(1, 0, 8);
  t['"'] = Cell(2, 0, 17);
  t[','] = Cell(0, 1, 8);
  t['('] = Cell(2, 1, 15);
  t[')'] = Cell(3, 1, 15);
  t[':'] = Cell(5, 1, 7);
  t['-'] = Cell(1, 2, 15);
  t['.'] = Cell(2, 2, 8);
  t['0'] = Cell(4, 2, 21);
  t['1'] = Cell(5, 2, 14);
  t['2'] = Cell(0, 3, 18);
  t['3'] = Cell(1, 3, 16);
  t['4'] = Cell(2, 3, 21);
  t['5'] = Cell(3, 3, 19);
  t['6'] = Cell(4, 3, 19);
  t['7'] = Cell(5, 3, 21);
  t['8'] = Cell(0, 4, 17);
  t['9'] = Cell(1, 4, 19);
  t['A'] = Cell(3, 5, 25);
  t['B'] = Cell(4, 5, 20);
  t['C'] = Cell(5, 5, 22);
  t['D'] = Cell(0, 6, 23);
  t['E'] = Cell(1, 6, 22);
  t['F'] = Cell(2, 6, 21);
  t['G'] = Cell(3, 6, 21);
  t['H'] = Cell(4, 6, 25);
  t['I'] = Cell(5, 6, 12);
  t['J'] = Cell(0, 7, 15);
  t['K'] = Cell(1, 7, 21);
  t['L'] = Cell(2, 7, 22);
  t['M'] = Cell(3, 7, 35);
  t['N'] = Cell(4, 7, 24);
  t['O'] = Cell(5, 7, 23);
  t['P'] = Cell(0, 8, 20);
  t['Q'] = Cell(1, 8, 23);
  t['R'] = Cell(2, 8, 21);
  t['S'] = Cell(3, 8, 20);
  t['T'] = Cell(4, 8, 24);
  t['U'] = Cell(5, 8, 22);
  t['V'] = Cell(0, 9, 25);
  t['W'] = Cell(1, 9, 38);
  t['X'] = Cell(2, 9, 21);
  t['Y'] = Cell(3, 9, 21);
  t['Z'] = Cell(4, 9, 22);
  for (int c = 'a'; c <= 'z'; ++c) t[size_t(c)] = t[size_t(c - 'a' + 'A')];
  for (TGlyph& g : t) {
    if (g.w == 0) g = kUnknownGlyph;
  }
  return t;
}

constexpr std::array<TGlyph, 256> kGlyphs = MakeGlyphTable();

}  // namespace

TGlyph GlyphFor(uint8_t c) { return kGlyphs[c]; }

int32_t FontTextAdvance(std::string_view text) {
  int64_t pen = 0;
  for (char ch : text) pen += GlyphFor(uint8_t(ch)).w + kGlyphSpacing;
  return int32_t(std::min<int64_t>(pen, INT32_MAX));
}

void DrawFontText(TSurface& dest, const TSurface& fontSurface, int32_t x, int32_t y, std::string_view text) {
  // Only what clipping would show is drawn: nothing for text wholly above or below dest, no
  // glyph wholly left of it, and the text stops at its right edge. The pen runs in 64 bits, so
  // far-off positions cannot overflow.
  if (int64_t(y) >= dest.Height() || int64_t(y) + kGlyphHeight <= 0) return;
  int64_t pen = 0;
  for (char ch : text) {
    const int64_t left = int64_t(x) + pen;
    if (left >= dest.Width()) break;
    const TGlyph g = GlyphFor(uint8_t(ch));
    if (left + g.w > 0) {
      const TRect src{g.sx, g.sy, g.sx + g.w, g.sy + kGlyphHeight};
      DrawRect(dest, int(left), y, src, fontSurface, true);
    }
    pen += g.w + kGlyphSpacing;
  }
}

}  // namespace wv
