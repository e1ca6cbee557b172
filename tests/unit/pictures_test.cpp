// The picture list the program carries: every picture's name, size, pattern grid, transparency
// and key, the lookup, and the font sheet's glyph cells.
#include <gtest/gtest.h>

#include "drawing/fonttext.h"
#include "media/imagelist.h"

namespace wv {
namespace {

class Pictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    list = new TDXImageList;
    list->LoadEmbedded();
  }
  static void TearDownTestSuite() { delete list; }
  static TDXImageList* list;
};
TDXImageList* Pictures::list = nullptr;

// Each row follows the list's order, so row i is checked against item i. A keyed picture's colour
// packs red, green and blue into the low three bytes: Hills (32, 236, 253) gives 0x20 | 0xEC00 |
// 0xFD0000 = 0xFDEC20. Its key is the same colour in RGB565.
TEST_F(Pictures, TheTwentyPicturesWithTheirGridsAndKeys) {
  struct Row {
    const char* name;
    int w, h, pw, ph, patterns;
    bool transparent;
    uint8_t r, g, b;
  };
  const Row rows[] = {
      {"Logo", 497, 200, 497, 200, 1, true, 0, 0, 0},
      {"MenueBack", 640, 480, 640, 480, 1, false, 0, 0, 0},
      {"HighscoreBack", 640, 480, 640, 480, 1, false, 0, 0, 0},
      {"MenueItems", 320, 400, 320, 40, 10, true, 0, 0, 0},
      {"Back", 1040, 680, 1040, 680, 1, false, 0, 0, 0},
      {"Grass", 160, 240, 160, 240, 1, true, 0, 1, 1},
      {"Hills", 240, 155, 240, 155, 1, true, 32, 236, 253},
      {"FlyerRechtsNormal", 360, 40, 60, 40, 6, true, 0, 254, 0},
      {"FlyerLinksNormal", 360, 40, 60, 40, 6, true, 0, 254, 0},
      {"FlyerRechtsCarry", 360, 40, 60, 40, 6, true, 0, 254, 0},
      {"FlyerLinksCarry", 360, 40, 60, 40, 6, true, 0, 254, 0},
      {"Sparks", 55, 11, 11, 11, 5, true, 0, 0, 0},
      {"sparks2", 55, 11, 11, 11, 5, true, 0, 0, 0},
      {"sparks3", 55, 11, 11, 11, 5, true, 0, 0, 0},
      {"Balls", 30, 15, 15, 15, 2, true, 0, 254, 0},
      {"Glint", 320, 20, 40, 20, 8, true, 0, 0, 0},
      {"Goal", 80, 200, 40, 200, 2, true, 0, 0, 0},
      {"Pointer", 240, 30, 30, 30, 8, true, 0, 0, 0},
      {"font", 263, 230, 263, 230, 1, true, 0, 0, 0},
      {"Broomboards", 200, 300, 200, 100, 3, true, 0, 0, 0},
  };
  // ASSERT stops the test here if the count differs, so the loop below never reads past the twenty
  // rows or items.
  ASSERT_EQ(list->Count(), 20);
  for (int i = 0; i < 20; ++i) {
    const Row& r = rows[i];
    TPictureCollectionItem& p = list->Item(i);
    SCOPED_TRACE(r.name);
    EXPECT_EQ(p.Name(), r.name);
    EXPECT_EQ(p.Width(), r.w);
    EXPECT_EQ(p.Height(), r.h);
    EXPECT_EQ(p.PatternWidth(), r.pw);
    EXPECT_EQ(p.PatternHeight(), r.ph);
    EXPECT_EQ(p.PatternCount(), r.patterns);
    EXPECT_EQ(p.Transparent(), r.transparent);
    // Opaque pictures have no key to compare, so their colour fields in the table are not checked.
    if (r.transparent) {
      EXPECT_EQ(p.TransparentColor(), uint32_t(r.r) | uint32_t(r.g) << 8 | uint32_t(r.b) << 16);
      EXPECT_EQ(p.TransparentKey(), Rgb565(r.r, r.g, r.b));
    }
  }
}

// For each keyed picture, every pattern rectangle must hold at least one pixel unlike the key. A
// pattern that is all key would draw as nothing.
TEST_F(Pictures, EveryPatternOfAKeyedPictureShowsSomething) {
  for (int i = 0; i < list->Count(); ++i) {
    TPictureCollectionItem& p = list->Item(i);
    if (!p.Transparent()) continue;
    for (int k = 0; k < p.PatternCount(); ++k) {
      const TRect r = p.PatternRect(k);
      int visible = 0;
      for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) visible += p.GetPatternSurface(k).Pixel(x, y) != p.TransparentKey();
      EXPECT_GT(visible, 0) << p.Name() << " pattern " << k;
    }
  }
}

TEST_F(Pictures, LookupIgnoresCaseAndNamesUnknownPictures) {
  TPictureCollectionItem* logo = &list->Item(0);
  for (const char* name : {"Logo", "logo", "LOGO", "lOgO"}) EXPECT_EQ(&list->Find(name), logo) << name;
  // Item 12 is "sparks2" in the table above, so this lookup checks upper case against a lower-case
  // name.
  EXPECT_EQ(&list->Find("SPARKS2"), &list->Item(12));
  // An unknown name throws EImageNotFound instead of returning anything. FAIL is reached only if
  // no exception is thrown.
  try {
    list->Find("Wolke");
    FAIL() << "no error";
  } catch (const EImageNotFound& e) {
    EXPECT_STREQ(e.what(), "Image 'Wolke' not found");
  }
}

// Every glyph rectangle is marked on a map of the sheet. Every pixel left unmarked must then be
// black, so no glyph's ink spills outside the width GlyphFor gives it.
TEST_F(Pictures, FontGlyphsStayInTheirCellsAndWidths) {
  const TSurface& sheet = list->Find("font").GetPatternSurface(0);
  const uint16_t key = list->Find("font").TransparentKey();
  // Mark every pixel that belongs to some glyph's rectangle.
  std::vector<bool> inGlyph(size_t(sheet.Width()) * size_t(sheet.Height()), false);
  for (int c = 0; c < 256; ++c) {
    const TGlyph g = GlyphFor(uint8_t(c));
    // Every one of the 256 byte values must map inside the sheet, at the left edge of a 48-by-23
    // cell.
    ASSERT_LE(g.sx + g.w, sheet.Width()) << c;
    ASSERT_LE(g.sy + kGlyphHeight, sheet.Height()) << c;
    ASSERT_EQ(g.sx % 48, 0) << "glyphs stand at the left edge of their cell";
    ASSERT_EQ(g.sy % 23, 0);
    // The space and the blank 17-wide cell at the origin are not marked. Their area counts as
    // outside a glyph unless another glyph covers it.
    if (c == ' ' || (g.w == 17 && g.sx == 0 && g.sy == 0)) continue;  // blank space cell
    for (int y = 0; y < kGlyphHeight; ++y)
      for (int x = 0; x < g.w; ++x) inGlyph[size_t(g.sy + y) * size_t(sheet.Width()) + size_t(g.sx + x)] = true;
  }
  int visibleGlyphs = 0;
  // Thirteen sample characters, letters, digits and punctuation, must each have at least one pixel
  // other than the key.
  for (int c : {'A', 'W', 'Z', '0', '9', ':', '!', '(', ')', '-', '.', ',', '"'}) {
    const TGlyph g = GlyphFor(uint8_t(c));
    int visible = 0;
    for (int y = 0; y < kGlyphHeight; ++y)
      for (int x = 0; x < g.w; ++x) visible += sheet.Pixel(g.sx + x, g.sy + y) != key;
    visibleGlyphs += visible > 0;
  }
  EXPECT_EQ(visibleGlyphs, 13) << "every glyph shows";
  for (int y = 0; y < sheet.Height(); ++y) {
    for (int x = 0; x < sheet.Width(); ++x) {
      if (!inGlyph[size_t(y) * size_t(sheet.Width()) + size_t(x)]) {
        ASSERT_EQ(sheet.Pixel(x, y), 0) << "outside every glyph the sheet is black: " << x << "," << y;
      }
    }
  }
}

// Balls has two patterns, so indices 2, -1 and 7 lie outside its grid. All three draw calls must
// leave the 0x4321 fill untouched.
TEST_F(Pictures, DrawingAPatternOutsideTheGridDrawsNothing) {
  TSurface d(64, 64);
  d.Fill(0x4321);
  list->Find("Balls").Draw(d, 10, 10, 2);
  list->Find("Balls").DrawAlpha(d, TRect{0, 0, 15, 15}, -1, 255);
  list->Find("Balls").DrawRotate(d, 30, 30, 15, 15, 7, 0.5, 0.5, 20);
  for (uint16_t v : d.Pixels()) ASSERT_EQ(v, 0x4321);
}

}  // namespace
}  // namespace wv
