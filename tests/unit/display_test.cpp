// The display with a real window under SDL's dummy video driver, whose renderer has no vertical
// blank to wait for. SDL would stand in for one by waiting whole milliseconds (16 ms at 60 Hz:
// 62.5 frames a second), so the display must see that and pace its frames itself.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "media/display.h"
#include "scratch.h"

namespace wv {
namespace {

TEST(Display, WithoutAVerticalBlankFramesArePacedByTheDisplay) {
  test::SetEnv("SDL_VIDEODRIVER", "dummy", false);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  {
    TDXDraw display;
    display.Initialize();
    EXPECT_FALSE(display.WaitsForVerticalBlank());
    display.Surface().Fill(0x1234);
    display.Flip();
    display.Surface().Fill(0);
    display.Redraw();  // an expose: the flipped picture again, not the back surface
    EXPECT_EQ(display.FlipCount(), 1u);
    EXPECT_EQ(display.ScreenRgb()[0], Red8(0x1234));
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace wv

namespace wv {
namespace {

TEST(Display, WherePictureGoesForEachScaling) {
  struct Case { TScaling scaling; int ow, oh; TPictureFrame want; bool filtered; };
  const Case cases[] = {
      {TScaling::Whole, 1024, 768, {192, 144, 640, 480, 1}, false},  // chosen whole: stays sharp
      {TScaling::Whole, 1920, 1200, {320, 120, 1280, 960, 2}, false},
      {TScaling::Whole, 600, 400, {-20, -40, 640, 480, 1}, false},
      {TScaling::Fit, 1024, 768, {0, 0, 1024, 768, 2}, true},         // fills the screen
      {TScaling::Fit, 1280, 960, {0, 0, 1280, 960, 2}, false},        // a whole factor: no filter
      {TScaling::Fit, 640, 480, {0, 0, 640, 480, 1}, false},
      {TScaling::Fit, 1920, 1080, {240, 0, 1440, 1080, 3}, true},     // wide: black left and right
      {TScaling::Fit, 800, 1000, {0, 200, 800, 600, 2}, true},        // tall: black above and below
      {TScaling::Fit, 3840, 2160, {480, 0, 2880, 2160, 5}, true},
      {TScaling::Auto, 1024, 768, {0, 0, 1024, 768, 2}, true},        // whole would use 480 of 768 rows
      {TScaling::Auto, 1920, 1080, {320, 60, 1280, 960, 2}, false},   // 960 of 1080: whole
  };
  for (const Case& c : cases) {
    const TPictureFrame f = PictureFrame(c.scaling, c.ow, c.oh);
    const std::string where = std::to_string(c.ow) + "x" + std::to_string(c.oh);
    EXPECT_EQ(f.x, c.want.x) << where;
    EXPECT_EQ(f.y, c.want.y) << where;
    EXPECT_EQ(f.w, c.want.w) << where;
    EXPECT_EQ(f.h, c.want.h) << where;
    EXPECT_EQ(f.step, c.want.step) << where;
    EXPECT_EQ(f.Filtered(), c.filtered) << where;
  }
}

// The automatic scaling: whole steps unless they leave more than a quarter of the height unused
// or the output is smaller than the picture.
TEST(Display, AutomaticScalingFillsTheScreen) {
  struct Case { int ow, oh; TScaling want; };
  const Case cases[] = {
      {640, 480, TScaling::Whole},   {800, 600, TScaling::Whole},   // 120 of 600 unused: a fifth
      {1024, 768, TScaling::Fit},    {1280, 800, TScaling::Fit},    {1366, 768, TScaling::Fit},
      {1600, 900, TScaling::Fit},    {1280, 960, TScaling::Whole},  {1280, 1024, TScaling::Whole},
      {1920, 1080, TScaling::Whole}, {1920, 1200, TScaling::Whole}, {2560, 1440, TScaling::Whole},
      {2560, 1600, TScaling::Whole}, {3840, 2160, TScaling::Whole}, {1200, 1599, TScaling::Fit},
      {640, 640, TScaling::Whole},   {640, 641, TScaling::Fit},     // a quarter exactly stays whole
      {0, 0, TScaling::Whole},
      // smaller than the picture, as phones are: fitted, never cut off
      {844, 390, TScaling::Fit},     {390, 844, TScaling::Fit},     {639, 480, TScaling::Fit},
      {640, 479, TScaling::Fit},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ResolveScaling(TScaling::Auto, c.ow, c.oh), c.want) << c.ow << "x" << c.oh;
  EXPECT_EQ(ResolveScaling(TScaling::Whole, 1024, 768), TScaling::Whole) << "a choice stays";
  EXPECT_EQ(ResolveScaling(TScaling::Fit, 1280, 960), TScaling::Fit);
}

// Stripes two pixels wide, fitted to 1024 x 768 (1.6 times), so edges fall at every phase of
// the screen's pixels: each edge is blended over at most one pixel, so a blended pixel only ever
// stands between pure ones and every stripe keeps pure pixels of its own colour. (Filtered in
// one step, nearly every pixel near an edge would be blended.)
TEST(Display, FittedPictureBlendsAnEdgeOverAtMostOnePixel) {
  for (const bool vertical : {true, false}) {
    TDXDraw display;
    display.SetHeadless(true);
    display.Initialize();
    TSurface& s = display.Surface();
    for (int y = 0; y < TDXDraw::kHeight; ++y)
      for (int x = 0; x < TDXDraw::kWidth; ++x) s.Pixels()[size_t(y) * TDXDraw::kWidth + size_t(x)] = ((vertical ? x : y) / 2 % 2) ? 0xFFFF : 0;
    display.Flip();
    display.SetScaling(TScaling::Fit);
    const int w = 1024, h = 768;
    const std::vector<uint8_t> rgb = display.WindowPictureRgb(w, h);
    ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
    // 0 black, 2 white, 1 blended; read along the stripes' crossing direction through the middle.
    const int length = vertical ? w : h;
    std::vector<int> kind(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
      const uint8_t v = rgb[(size_t(vertical ? h / 2 : i) * w + size_t(vertical ? i : w / 2)) * 3];
      kind[size_t(i)] = v <= 8 ? 0 : v >= 247 ? 2 : 1;
    }
    int pure = 0;
    for (int i = 0; i < length; ++i) {
      pure += kind[size_t(i)] != 1;
      if (i > 0) {
        EXPECT_FALSE(kind[size_t(i)] == 1 && kind[size_t(i - 1)] == 1) << "two blended pixels at " << i;
      }
    }
    // Each stripe has pure pixels of its own colour: pure runs alternate black and white.
    int runs = 0, last = -1;
    for (int k : kind)
      if (k != 1 && k != last) ++runs, last = k;
    EXPECT_EQ(runs, (vertical ? TDXDraw::kWidth : TDXDraw::kHeight) / 2);
    EXPECT_GE(pure * 10, length * 7) << "most of the screen's pixels are the picture's own colours";
  }
}

TEST(Display, WholeStepsLeaveTheFrameBlackAndTheFitFillsIt) {
  TDXDraw display;
  display.SetHeadless(true);
  display.Initialize();
  display.Surface().Fill(0xF800);  // red
  display.Flip();
  auto red = [](const std::vector<uint8_t>& rgb, int w, int x, int y) {
    const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
    return p[0] >= 247 && p[1] <= 8 && p[2] <= 8;
  };
  std::vector<uint8_t> rgb = display.WindowPictureRgb(1024, 768);
  EXPECT_FALSE(red(rgb, 1024, 0, 0));
  EXPECT_FALSE(red(rgb, 1024, 191, 143));
  EXPECT_TRUE(red(rgb, 1024, 192, 144));
  EXPECT_TRUE(red(rgb, 1024, 831, 623));
  EXPECT_FALSE(red(rgb, 1024, 832, 624));
  display.SetScaling(TScaling::Fit);
  rgb = display.WindowPictureRgb(1024, 768);
  for (const auto& [x, y] : {std::pair{0, 0}, {1023, 0}, {0, 767}, {1023, 767}, {512, 384}})
    EXPECT_TRUE(red(rgb, 1024, x, y)) << x << "," << y;
}

}  // namespace
}  // namespace wv

namespace wv {
namespace {

// The window's mode and place under SDL's dummy video driver (one 1024 x 768 screen, no window
// manager): a kept place is taken as it is, one that lies off every screen is centred, and
// switching to full screen and back keeps it.
TEST(Display, TheWindowOpensAtItsKeptPlace) {
  test::SetEnv("SDL_VIDEODRIVER", "dummy", false);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << SDL_GetError();
  struct Case { TWindowPlace kept; TWindowPlace opened; const char* what; };
  const Case cases[] = {
      {TWindowPlace{}, TWindowPlace{}, "no settings: full screen"},
      {TWindowPlace{false, true, 100, 50, 800, 600}, TWindowPlace{false, true, 100, 50, 800, 600}, "kept"},
      {TWindowPlace{false, false, 0, 0, 640, 480}, TWindowPlace{false, true, 192, 144, 640, 480}, "centred"},
      {TWindowPlace{false, true, 5000, -4000, 700, 500}, TWindowPlace{false, true, 162, 134, 700, 500},
       "a screen that is gone: centred"},
      {TWindowPlace{false, true, 10, 10, 300, 200}, TWindowPlace{false, true, 10, 10, 640, 480},
       "never smaller than the picture"},
  };
  for (const Case& c : cases) {
    TDXDraw display;
    display.SetWindowPlace(c.kept);
    display.Initialize();
    EXPECT_EQ(display.WindowPlace(), c.opened) << c.what;
    if (!c.kept.fullscreen) {
      display.ToggleFullscreen();
      const TWindowPlace full = display.WindowPlace();
      EXPECT_TRUE(full.fullscreen) << c.what;
      display.ToggleFullscreen();
      EXPECT_EQ(display.WindowPlace(), c.opened) << c.what << ": back from full screen";
    }
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace wv
