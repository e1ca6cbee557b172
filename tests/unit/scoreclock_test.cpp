/*
 * Checks the score and clock texts and where they are drawn. ClockText writes the minutes after a
 * leading 0, then two-digit seconds, so 600 reads 010:00; negative values read 00:00. Drawing is
 * compared pixel by pixel with the font picture placed by DrawFontText at (20, 10) for the score
 * and (530, 10) for the clock.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "drawing/fonttext.h"
#include "drawing/scoreclock.h"
#include "media/display.h"
#include "media/imagelist.h"

namespace wv {
namespace {

TEST(ScoreClock, Texts) {
  struct Case {
    int32_t value;
    const char* score;
    const char* clock;
  };
  const Case cases[] = {
      {0, "0", "00:00"},
      {9, "9", "00:09"},
      {70, "70", "01:10"},
      {75, "75", "01:15"},
      {120, "120", "02:00"},
      {599, "599", "09:59"},
      {600, "600", "010:00"},
      {615, "615", "010:15"},
      {1234, "1234", "020:34"},
      {-1, "-1", "00:00"},
      {-3, "-3", "00:00"},
      {INT32_MAX, "2147483647", "035791394:07"},
      {INT32_MIN, "-2147483648", "00:00"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(ScoreText(k.value), k.score);
    EXPECT_EQ(ClockText(k.value), k.clock) << k.value;
  }
}

TEST(ScoreClock, DrawnWithTheFontPictureAtTheirCorners) {
  TDXDraw display;
  display.SetHeadless(true);
  display.Initialize();
  TDXImageList pictures;
  pictures.LoadEmbedded();
  const TSurface& font = pictures.Find("font").GetPatternSurface(0);
  ASSERT_EQ(font.Width(), 263);
  ASSERT_EQ(font.Height(), 230);

  TSurface expected(640, 480);
  expected.Fill(Rgb565(10, 20, 30));
  DrawFontText(expected, font, 20, 10, "1234");
  DrawFontText(expected, font, 530, 10, "01:15");

  display.Surface().Fill(Rgb565(10, 20, 30));
  DrawScore(display, pictures, 1234);
  DrawClock(display, pictures, 75);
  // A wrong position, text or font shows as a mismatch somewhere in the surface.
  EXPECT_EQ(display.Surface().Pixels(), expected.Pixels());
}

}  // namespace
}  // namespace wv
