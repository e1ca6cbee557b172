// Where each glyph of the font sheet lies: cell column and row (48x23 cells) and its width.
#pragma once
#include <vector>

namespace gen::art {

struct GlyphCell {
  char ch;
  int col, row, width;
};
const std::vector<GlyphCell>& GlyphTable();

}  // namespace gen::art
