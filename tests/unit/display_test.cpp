// The display with a real window under SDL's dummy video driver, whose renderer has no vertical
// blank to wait for. SDL would stand in for one by waiting whole milliseconds (16 ms at 60 Hz:
// 62.5 frames a second), so the display must see that and pace its frames itself.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "media/display.h"

namespace wv {
namespace {

TEST(Display, WithoutAVerticalBlankFramesArePacedByTheDisplay) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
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
