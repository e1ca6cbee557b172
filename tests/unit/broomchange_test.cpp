// Broom selection: the press sequence from start-up, the cooldown of a held key, the wrap after
// the third broom, and the board drawn while it shows.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "media/display.h"
#include "media/imagelist.h"
#include "objects/broomchange.h"
#include "headless_screen.h"

namespace wv {
namespace {

// Builds the input for one frame, with Button2 the only button ever set.
TDXInputStates Held(bool button2) {
  TDXInputStates s;
  if (button2) s.Include(isButton2);
  return s;
}

struct PressCase {
  const char* name;
  // Each script character stands for one call to Update.
  std::string script;  // one character per frame: 'x' Button2 held, '.' not
  std::vector<std::pair<int, uint8_t>> changes;  // (frame, broom index written), frames from 1
};

class BroomchangePressTest : public testing::TestWithParam<PressCase> {};

TEST_P(BroomchangePressTest, ChangesAtTheExpectedFrames) {
  const PressCase& c = GetParam();
  TBroomchange bc;
  // kBrooms[1] differs from the broom the first press writes, so the first change can be seen.
  TBroomParams broom = kBrooms[1];  // anything but what the first press writes
  std::vector<std::pair<int, uint8_t>> changes;
  for (size_t i = 0; i < c.script.size(); ++i) {
    const int32_t before = bc.BoardTime;
    bc.Update(broom, Held(c.script[i] == 'x'));
    // A change sets BoardTime to 200. Leaving out the case where it was 201 before keeps a plain
    // count-down step from being taken for a change.
    if (bc.BoardTime == 200 && before != 201) {
      changes.emplace_back(int(i) + 1, broom.Index);
      EXPECT_EQ(bc.Cooldown, 20);
      EXPECT_EQ(bc.Current, broom.Index);
    }
  }
  EXPECT_EQ(changes, c.changes);
}

// A held key changes broom every 20 frames (1, 21, 41), because each change starts a 20-frame
// cooldown. After index 2 the next change wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BroomchangePressTest,
    testing::Values(
        PressCase{"FirstPressGivesBroom0", "x", {{1, 0}}},
        PressCase{"Held60FramesChangesThreeTimes", std::string(60, 'x'), {{1, 0}, {21, 1}, {41, 2}}},
        PressCase{"FourthChangeWrapsToBroom0", std::string(61, 'x'), {{1, 0}, {21, 1}, {41, 2}, {61, 0}}},
        // Presses at frames 7 and 20 fall into the cooldown; the one at 22 counts.
        PressCase{"RepressDuringCooldownIgnored", "x.....x" + std::string(12, '.') + "x.x",
                  {{1, 0}, {22, 1}}},
        PressCase{"NoPressNoChange", std::string(300, '.'), {}}),
    [](const testing::TestParamInfo<PressCase>& i) { return std::string(i.param.name); });

// Each change overwrites the whole record, including the placeholder Index 7, with that broom's
// index, top speed, acceleration and friction.
TEST(BroomchangeTest, WritesTheWholeBroomRecord) {
  TBroomchange bc;
  TBroomParams broom{7, 1.0, 2.0, 3.0};
  bc.Update(broom, Held(true));
  EXPECT_EQ(broom.Index, 0);
  EXPECT_DOUBLE_EQ(broom.BaseMaxSpeed, 17.0);
  EXPECT_DOUBLE_EQ(broom.BaseAcceleration, 0.8);
  EXPECT_DOUBLE_EQ(broom.BaseFriction, 0.25);
  for (int i = 0; i < 20; ++i) bc.Update(broom, Held(true));
  EXPECT_EQ(broom.Index, 1);
  EXPECT_DOUBLE_EQ(broom.BaseMaxSpeed, 18.0);
  EXPECT_DOUBLE_EQ(broom.BaseAcceleration, 0.6);
  EXPECT_DOUBLE_EQ(broom.BaseFriction, 0.15);
  for (int i = 0; i < 20; ++i) bc.Update(broom, Held(true));
  EXPECT_EQ(broom.Index, 2);
  EXPECT_DOUBLE_EQ(broom.BaseMaxSpeed, 16.0);
  EXPECT_DOUBLE_EQ(broom.BaseAcceleration, 1.0);
  EXPECT_DOUBLE_EQ(broom.BaseFriction, 0.3);
}

// After a change BoardTime counts down by one per update (49 updates leave 151) and stops at 0. A
// press after the cooldown starts it at 200 again and moves Current to the next broom.
TEST(BroomchangeTest, BoardCountsDownAndRestartsOnAChange) {
  TBroomchange bc;
  TBroomParams broom;
  bc.Update(broom, Held(true));
  for (int i = 0; i < 49; ++i) bc.Update(broom, Held(false));
  EXPECT_EQ(bc.BoardTime, 151);
  EXPECT_EQ(bc.Cooldown, 0);
  bc.Update(broom, Held(true));
  EXPECT_EQ(bc.BoardTime, 200);
  EXPECT_EQ(bc.Current, 1);
  for (int i = 0; i < 200; ++i) bc.Update(broom, Held(false));
  EXPECT_EQ(bc.BoardTime, 0);
  bc.Update(broom, Held(false));
  EXPECT_EQ(bc.BoardTime, 0);
}

// Drawing: nothing while BoardTime is 0, otherwise the chosen broom's board at (200, 0).
class BroomchangeDrawTest : public HeadlessScreen<> {
 protected:
};

// The board is drawn only while BoardTime is above 0, using the "Broomboards" frame numbered
// Current, placed at (200, 0).
TEST_F(BroomchangeDrawTest, BoardOfTheCurrentBroom) {
  const uint16_t kBack = Rgb565(10, 20, 30);
  TSurface blank(640, 480);
  blank.Fill(kBack);
  struct Case {
    int32_t boardTime;
    uint8_t current;
    bool drawn;
  };
  for (const Case& c : {Case{0, 0, false}, Case{0, 2, false}, Case{1, 0, true}, Case{200, 1, true},
                        Case{37, 2, true}}) {
    SCOPED_TRACE(testing::Message() << "BoardTime " << c.boardTime << " Current " << int(c.current));
    TBroomchange bc;
    bc.BoardTime = c.boardTime;
    bc.Current = c.current;
    display_->Surface().Fill(kBack);
    bc.Draw(*display_, *pictures_);
    TSurface expected = blank;
    if (c.drawn) pictures_->Find("Broomboards").Draw(expected, 200, 0, c.current);
    EXPECT_EQ(display_->Surface().Pixels(), expected.Pixels());
    if (c.drawn) {
      // This makes sure the board really changes pixels, so the comparison cannot pass on a blank
      // screen alone.
      EXPECT_NE(expected.Pixels(), blank.Pixels());
    }
  }
}

}  // namespace
}  // namespace wv
