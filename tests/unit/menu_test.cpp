// The main menu: selection and wrap-around, choices, and the drawn screen.
#include <gtest/gtest.h>

#include "media/display.h"
#include "media/imagelist.h"
#include "media/input.h"
#include "shell/menu.h"

namespace wv {
namespace {

TEST(Menu, KeysMoveWrapAndChoose) {
  // The selection before the key, the key, the selection after, and what HandleKey returns.
  struct Case { uint8_t selected; uint16_t key; uint8_t after; uint8_t result; };
  // Up from 1 wraps to 5 and down from 5 wraps to 1. Return gives the selected entry's number
  // without moving. Any other key, Escape included, returns 0 and changes nothing.
  const Case cases[] = {
      {1, VK_UP, 5, 0},     {5, VK_DOWN, 1, 0},   {2, VK_DOWN, 3, 0}, {3, VK_UP, 2, 0},
      {4, VK_RETURN, 4, 4}, {1, VK_RETURN, 1, 1}, {3, 'A', 3, 0},     {3, VK_ESCAPE, 3, 0},
  };
  for (const Case& c : cases) {
    Tmenue menu;
    menu.Selected = c.selected;
    EXPECT_EQ(menu.HandleKey(c.key), c.result) << int(c.selected) << " key " << c.key;
    EXPECT_EQ(menu.Selected, c.after);
  }
}

TEST(Menu, Descriptions) {
  EXPECT_EQ(Tmenue::Description(1), "Startet eine neue Runde Wynball Vezozozi");
  // The literal is split so the hex escape does not absorb the following "ff", which are hex
  // digits.
  EXPECT_EQ(Tmenue::Description(4), "Versucht die Wynball Vezozozi Website zu \xF6" "ffnen");
  // Only 1 to 5 have texts; a selection on either side of that range gets the error line.
  EXPECT_EQ(Tmenue::Description(0), "Error: Illegal Selection");
  EXPECT_EQ(Tmenue::Description(6), "Error: Illegal Selection");
}

class MenuScreen : public ::testing::Test {
 protected:
  // A headless display with the embedded pictures lets Draw run without a window; the canvas
  // settings are the ones the menu's text is drawn with.
  void SetUp() override {
    display.SetHeadless(true);
    display.Initialize();
    pictures.LoadEmbedded();
    display.Canvas().FontName = "arial";
    display.Canvas().BrushClear = true;
  }
  TDXDraw display;
  TDXImageList pictures;
};

TEST_F(MenuScreen, DrawsEntriesAtTheirPlacesAndFlips) {
  Tmenue menu;
  menu.Selected = 2;
  menu.Draw(display, pictures);
  EXPECT_EQ(display.FlipCount(), 1u);
  // Compose the expected entries alone on the background and compare the entry area.
  TSurface expect(640, 480);
  pictures.Find("MenueBack").Draw(expect, 0, 0, 0);
  pictures.Find("Logo").Draw(expect, 72, 0, 0);
  TPictureCollectionItem& items = pictures.Find("MenueItems");
  // Entries stand 45 pixels apart from y 210. Each has two frames: the even 2(i-1) when normal and
  // the odd 2i-1 when selected, so entry 2 uses frame 3.
  for (int i = 1; i <= 5; ++i) items.Draw(expect, 160, 210 + (i - 1) * 45, i == 2 ? 2 * i - 1 : 2 * (i - 1));
  // Only rows above 440 are compared, since the description line below them is checked separately.
  for (int y = 0; y < 440; ++y)
    for (int x = 0; x < 640; ++x)
      ASSERT_EQ(display.Surface().Pixel(x, y), expect.Pixel(x, y)) << x << "," << y;
  // The canvas is left at size 14 in the description's blue.
  EXPECT_EQ(display.Canvas().FontSize, 14);
  EXPECT_EQ(display.Canvas().FontColor, (TColor{72, 164, 255}));
}

// The bottom right corner, where the small line naming the help key stands.
bool InHelpCorner(int x, int y) { return x >= 520 && y >= 460; }

TEST_F(MenuScreen, DescriptionIsCentredWithItsShadow) {
  Tmenue menu;
  menu.Draw(display, pictures);
  // Some pixels of the description differ from the background in the line's band only.
  TSurface back(640, 480);
  pictures.Find("MenueBack").Draw(back, 0, 0, 0);
  int minX = 640, maxX = -1, minY = 480;
  bool helpHint = false;
  for (int y = 440; y < 480; ++y)
    for (int x = 0; x < 640; ++x)
      if (InHelpCorner(x, y)) {
        // The help line's pixels only mark that the hint is there; they stay out of the
        // description's bounds.
        helpHint = helpHint || display.Surface().Pixel(x, y) != back.Pixel(x, y);
      } else if (display.Surface().Pixel(x, y) != back.Pixel(x, y)) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y);
      }
  ASSERT_GE(maxX, 0) << "description drawn";
  // The width is measured after Draw, so it uses the font size Draw left on the canvas.
  const int width = display.Canvas().TextWidth(Tmenue::Description(1));
  // Centred text starts at (640-width)/2. The extra 2 pixels on the left and the tolerance of 3
  // allow for the shadow and the glyph edges.
  EXPECT_NEAR(minX, (640 - width) / 2 - 2, 3);
  EXPECT_NEAR(maxX, (640 - width) / 2 + width, 3);
  // Nothing of the line reaches above y 448.
  EXPECT_GE(minY, 448);
  EXPECT_TRUE(helpHint) << "the corner tells where the help is";
}

TEST_F(MenuScreen, ANoticeStandsInTheDescriptionLine) {
  Tmenue menu;
  // A set Notice takes the description's place in the same centred line.
  menu.Notice = "Kein Browser gefunden";
  menu.Draw(display, pictures);
  TSurface back(640, 480);
  pictures.Find("MenueBack").Draw(back, 0, 0, 0);
  auto band = [&] {
    int minX = 640, maxX = -1;
    for (int y = 440; y < 480; ++y)
      for (int x = 0; x < 640; ++x)
        if (!InHelpCorner(x, y) && display.Surface().Pixel(x, y) != back.Pixel(x, y))
          minX = std::min(minX, x), maxX = std::max(maxX, x);
    return std::make_pair(minX, maxX);
  };
  const int width = display.Canvas().TextWidth(menu.Notice);
  EXPECT_NEAR(band().first, (640 - width) / 2 - 2, 3);
  EXPECT_NEAR(band().second, (640 - width) / 2 + width, 3);
  // Once the notice is cleared, the selected entry's description returns, here measured for entry
  // 2.
  menu.Notice.clear();
  menu.Selected = 2;
  menu.Draw(display, pictures);
  EXPECT_NEAR(band().first, (640 - display.Canvas().TextWidth(Tmenue::Description(2))) / 2 - 2, 3);
}

}  // namespace
}  // namespace wv
