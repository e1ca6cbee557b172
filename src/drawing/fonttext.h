// Decorative text drawn with glyphs cut out of the picture "font": a sheet of 6 x 10 cells of
// 48 x 23 pixels, each glyph at the left edge of its cell, black as the transparent colour.
#pragma once
#include <cstdint>
#include <string_view>

#include "media/surface.h"

namespace wv {

struct TGlyph {
  int sx = 0, sy = 0, w = 0;  // source position in the sheet and width; the height is always 23
  bool operator==(const TGlyph&) const = default;
};

inline constexpr int kGlyphHeight = 23;
inline constexpr int kGlyphSpacing = 2;

// The glyph of an 8-bit character. Small letters use the capital's glyph; characters without a
// glyph use the blank space cell with width 17, so they leave a gap.
TGlyph GlyphFor(uint8_t c);

// The pen offset after the whole text: the sum of every glyph's width plus 2.
int32_t FontTextAdvance(std::string_view text);

// Draws text with its first glyph's top-left corner at (x, y). Black pixels of the sheet leave
// dest unchanged; clipping at dest's edges is done by DrawRect.
void DrawFontText(TSurface& dest, const TSurface& fontSurface, int32_t x, int32_t y, std::string_view text);

}  // namespace wv
