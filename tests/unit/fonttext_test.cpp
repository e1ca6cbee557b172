/*
 * Checks bitmap-font text against a made-up glyph sheet whose cells each have their own colour, so
 * a painted pixel tells which glyph put it there. GlyphFor gives a character's cell, DrawFontText
 * copies cells onto a surface from left to right, and FontTextAdvance gives the width the text
 * takes. The tests pin glyph positions and gaps, case folding and characters drawing nothing. They
 * also cover the sheet's transparent black and clipping at and far beyond the surface edges.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "drawing/fonttext.h"
#include "media/surface.h"

namespace wv {
namespace {

// Not one of the sheet's colours, which run from 1 to 60, so PaintedColumns finds exactly what the
// text drew.
constexpr uint16_t kBackground = 0x1234;

// A glyph sheet of the game's shape: 263 x 230, cells of 48 x 23, black transparent. Every
// cell is filled with its own colour (cell number + 1) except for a row of black dots, so a
// drawn pixel tells which cell it came from. The space cell stays black, as in the real sheet.
TSurface MakeSheet() {
  TSurface s(263, 230);
  s.Fill(0);
  s.Transparent = true;
  s.TransparentKey = 0;
  for (int y = 0; y < 230; ++y) {
    for (int x = 0; x < 263; ++x) {
      // Six columns of 48 and ten rows of 23, with the last column only 23 wide. Pixel (250, 30)
      // lies in row 1, column 5, so in cell 11.
      const int cell = (y / 23) * 6 + x / 48;
      // Row 11 of each cell is black on odd columns, to show that black sheet pixels are skipped.
      const bool dot = (y % 23) == 11 && (x % 2) == 1;
      if (cell != 0 && !dot) s.SetPixel(x, y, uint16_t(cell + 1));
    }
  }
  return s;
}

uint16_t CellColour(char c) {
  const TGlyph g = GlyphFor(uint8_t(c));
  // Reverses the cell formula from the glyph's sheet origin: ':' at (240, 23) is row 1, column 5,
  // cell 11, colour 12.
  return uint16_t((g.sy / 23) * 6 + g.sx / 48 + 1);
}

TSurface Screen() {
  TSurface s(640, 480);
  s.Fill(kBackground);
  return s;
}

// The columns of row y that differ from the background.
std::vector<int> PaintedColumns(const TSurface& s, int y) {
  std::vector<int> xs;
  for (int x = 0; x < s.Width(); ++x)
    if (s.Pixel(x, y) != kBackground) xs.push_back(x);
  return xs;
}

TEST(FontText, PauseGlyphsStandAtTheirPositions) {
  const TSurface sheet = MakeSheet();
  TSurface screen = Screen();
  DrawFontText(screen, sheet, 260, 180, "Pause");

  struct Glyph {
    char c;
    int left, width;
  };
  // Each glyph is followed by a 2-pixel gap: P covers 260 to 279 and a starts at 282. The advance
  // includes the trailing gap, 22 + 27 + 24 + 22 + 24 = 119, though the last painted column is
  // 376.
  const Glyph glyphs[] = {{'P', 260, 20}, {'a', 282, 25}, {'u', 309, 22}, {'s', 333, 20}, {'e', 355, 22}};
  std::vector<int> expected;
  for (const Glyph& g : glyphs) {
    SCOPED_TRACE(g.c);
    for (int x = g.left; x < g.left + g.width; ++x) expected.push_back(x);
    // The top-left and bottom-right pixels carry the glyph's colour, so the cell's full 23-row
    // height is copied.
    EXPECT_EQ(screen.Pixel(g.left, 180), CellColour(g.c));
    EXPECT_EQ(screen.Pixel(g.left + g.width - 1, 180 + 22), CellColour(g.c));
  }
  EXPECT_EQ(PaintedColumns(screen, 180), expected);
  EXPECT_EQ(expected.back(), 376);
  EXPECT_EQ(FontTextAdvance("Pause"), 119);
  // Nothing above or below the 23 rows of the glyphs.
  EXPECT_TRUE(PaintedColumns(screen, 179).empty());
  EXPECT_TRUE(PaintedColumns(screen, 203).empty());
}

TEST(FontText, SmallAndCapitalLettersDrawTheSamePixels) {
  const TSurface sheet = MakeSheet();
  const std::string words[] = {"Pause", "pause", "PAUSE", "pAuSe"};
  std::vector<std::vector<uint16_t>> drawn;
  for (const std::string& w : words) {
    TSurface screen = Screen();
    DrawFontText(screen, sheet, 260, 180, w);
    drawn.push_back(screen.Pixels());
  }
  for (size_t i = 1; i < drawn.size(); ++i) EXPECT_EQ(drawn[i], drawn[0]) << words[i];
  const std::string all = "abcdefghijklmnopqrstuvwxyz";
  for (char c : all) EXPECT_EQ(GlyphFor(uint8_t(c)), GlyphFor(uint8_t(c - 'a' + 'A'))) << c;
}

TEST(FontText, AdvancesAndGaps) {
  const TSurface sheet = MakeSheet();
  struct Case {
    std::string text;
    int advance;
    bool drawsSomething;
  };
  // A space advances 10 and draws nothing. Each listed character without a letter or digit,
  // including NUL and bytes above 127, advances 19 and draws nothing, so three of them give 57.
  const Case cases[] = {
      {"", 0, false},
      {" ", 10, false},
      {"?", 19, false},
      {"\xE4", 19, false},   // a small umlaut
      {"\xDF", 19, false},   // sharp s
      {"/", 19, false},
      {"'", 19, false},
      {std::string(1, '\0'), 19, false},
      {"\x7F\xFF\x1B", 57, false},
      {":", 9, true},
      {"W", 40, true},
      {"12:05", 16 + 20 + 9 + 23 + 21, true},
      {"Und Los gehts", 24 + 26 + 25 + 10 + 24 + 25 + 22 + 10 + 23 + 24 + 27 + 26 + 22, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_EQ(FontTextAdvance(k.text), k.advance);
    TSurface screen = Screen();
    DrawFontText(screen, sheet, 100, 100, k.text);
    bool drawn = false;
    for (uint16_t p : screen.Pixels()) drawn = drawn || p != kBackground;
    EXPECT_EQ(drawn, k.drawsSomething);
  }
}

TEST(FontText, ClockTextTakesTheColonFromItsCell) {
  const TSurface sheet = MakeSheet();
  TSurface screen = Screen();
  DrawFontText(screen, sheet, 530, 10, "12:05");
  EXPECT_EQ(GlyphFor(':'), (TGlyph{240, 23, 7}));
  EXPECT_EQ(screen.Pixel(530, 10), CellColour('1'));
  EXPECT_EQ(screen.Pixel(546, 10), CellColour('2'));
  // The colon's cell is 7 wide: columns 566 to 572 are painted, 573 and 574 are gap, and 0 begins
  // at 575 after the colon's advance of 9.
  EXPECT_EQ(screen.Pixel(566, 10), CellColour(':'));
  EXPECT_EQ(screen.Pixel(572, 10), CellColour(':'));
  EXPECT_EQ(screen.Pixel(573, 10), kBackground);
  EXPECT_EQ(screen.Pixel(575, 10), CellColour('0'));
  EXPECT_EQ(screen.Pixel(598, 10), CellColour('5'));
  EXPECT_EQ(screen.Pixel(598 + 19, 10), kBackground);
}

TEST(FontText, BlackPixelsLeaveTheBackground) {
  const TSurface sheet = MakeSheet();
  TSurface screen = Screen();
  DrawFontText(screen, sheet, 100, 200, "W");
  for (int x = 100; x < 138; ++x) {
    // Row 211 is the cell's dotted row 11; its odd columns are black in the sheet and leave the
    // background.
    EXPECT_EQ(screen.Pixel(x, 211), (x - 100) % 2 == 1 ? kBackground : CellColour('W')) << x;
  }
}

TEST(FontText, TextOffTheSurfaceIsClipped) {
  const TSurface sheet = MakeSheet();
  TSurface screen = Screen();
  DrawFontText(screen, sheet, -30, 470, "WW");  // the first W cut at the left, both cut below
  // At x -30 the first W's 38 columns span -30 to 7, so columns 0 to 7 show, 8 and 9 are gap and
  // the second W starts at 10. Only rows 470 to 479 of its 23 fit.
  EXPECT_EQ(screen.Pixel(0, 479), CellColour('W'));
  EXPECT_EQ(screen.Pixel(7, 470), CellColour('W'));
  EXPECT_EQ(screen.Pixel(8, 470), kBackground);
  EXPECT_EQ(screen.Pixel(10, 470), CellColour('W'));
  EXPECT_TRUE(PaintedColumns(screen, 469).empty());
  // Starting points at the int32 limits, where adding glyph offsets would overflow, must leave
  // every pixel as it was.
  const int32_t far[][2] = {{INT32_MAX, 0}, {INT32_MAX - 20, 0}, {INT32_MIN, 0}, {0, INT32_MAX}, {0, INT32_MIN}};
  TSurface untouched = Screen();
  for (const auto& p : far) {
    DrawFontText(untouched, sheet, p[0], p[1], "WYNBALL VEZOZOZI");
  }
  for (uint16_t px : untouched.Pixels()) ASSERT_EQ(px, kBackground);
}

}  // namespace
}  // namespace wv
