/*
 * Checks the credits from both sides: the fixed table of 27 lines (which are blank, where the
 * thanks and the contact sit, each line's length and width), and CreditsLinesAt, which maps a
 * frame to the lines on screen with their y. Every line rises one pixel a frame, so a line's y is
 * 480 - frame + 20 * line, kept only within 81..479. DrawCredits is checked only for releasing the
 * canvas after each frame.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "drawing/credits.h"
#include "media/display.h"

namespace wv {
namespace {

using Lines = std::vector<std::pair<int, int>>;

TEST(Credits, LineStructure) {
  // Indices of the blank lines; every other line must have text.
  const std::set<int> empty = {2, 8, 11, 12, 14, 21, 22, 25};
  bool namesTheGame = false;
  for (int i = 0; i < 27; ++i) {
    SCOPED_TRACE(i);
    const std::string line = kCreditsLines[size_t(i)];
    EXPECT_LE(line.size(), 69u);
    EXPECT_EQ(line.empty(), empty.count(i) == 1);
    namesTheGame = namesTheGame || line.find("Wynball Vezozozi") != std::string::npos;
    if (i >= 15 && i <= 20) {
      EXPECT_NE(line.find(" - "), std::string::npos);  // name - deed
    }
  }
  EXPECT_TRUE(namesTheGame);
  EXPECT_STREQ(kCreditsLines[13], "Dank geht an:");
  EXPECT_STREQ(kCreditsLines[26], "Viel Spa\xDF!!!");
  const std::string contact = std::string(kCreditsLines[9]) + kCreditsLines[10];
  EXPECT_NE(contact.find('<'), std::string::npos);
  EXPECT_LT(contact.find('<'), contact.find('@'));
  EXPECT_LT(contact.find('@'), contact.find('>'));
}

TEST(Credits, LinesShownInAFrame) {
  struct Case {
    int32_t frame;
    Lines expected;
  };
  Lines frame400;
  for (int i = 1; i <= 19; ++i) frame400.emplace_back(i, 80 + 20 * i);
  const Case cases[] = {
      {INT32_MIN, {}},
      {-1, {}},
      {0, {}},
      {1, {{0, 479}}},
      {20, {{0, 460}}},
      {21, {{0, 459}, {1, 479}}},
      {399, {}},  // checked below: line 0 at 81 is the top line
      {400, frame400},
      {919, {{26, 81}}},
      {920, {}},
      {INT32_MAX, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.frame);
    const Lines shown = CreditsLinesAt(k.frame);
    if (k.frame == 399) {
      ASSERT_EQ(shown.size(), 20u);
      EXPECT_EQ(shown.front(), std::make_pair(0, 81));
      EXPECT_EQ(shown.back(), std::make_pair(19, 461));
      continue;
    }
    EXPECT_EQ(shown, k.expected);
  }
  // Every line rises one pixel a frame from 479 to 81, at most 20 lines at once.
  for (int32_t frame = 1; frame < 1000; ++frame) {
    const Lines shown = CreditsLinesAt(frame);
    ASSERT_LE(shown.size(), 20u);
    for (const auto& [line, y] : shown) {
      ASSERT_EQ(y, 480 - frame + 20 * line);
      ASSERT_GE(y, 81);
      ASSERT_LE(y, 479);
    }
  }
  EXPECT_EQ(CreditsLinesAt(521).back(), std::make_pair(26, 479));
}

TEST(Credits, DrawReleasesTheCanvas) {
  TDXDraw display;
  display.SetHeadless(true);
  display.Initialize();
  // Frames before the first line, in the middle, at the last line and after the end.
  for (int32_t frame : {0, 1, 250, 919, 920}) {
    DrawCredits(display, frame);
    EXPECT_FALSE(display.Canvas().InUse());
  }
}

}  // namespace
}  // namespace wv

namespace wv {
namespace {

// Written at x = 20 in the credits' font, every line ends inside the screen.
TEST(Credits, EveryLineFitsOnTheScreen) {
  TDXDraw display;
  display.SetHeadless(true);
  display.Initialize();
  TCanvas& canvas = display.Canvas();
  canvas.FontName = "arial";
  canvas.FontSize = 14;
  for (const char* line : kCreditsLines) EXPECT_LE(20 + canvas.TextWidth(line), 630) << line;
  canvas.Release();
}

}  // namespace
}  // namespace wv
